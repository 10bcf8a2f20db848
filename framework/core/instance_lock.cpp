#include "instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "xdg_dirs.hpp"

namespace deskview {

namespace fs = std::filesystem;

InstanceLock::InstanceLock(fs::path path, UniqueFd fd)
    : path_(std::move(path)), fd_(std::move(fd)) {}

Result<std::optional<InstanceLock>> InstanceLock::acquire(const fs::path& path) {
    if (auto folder = create_private_folder(path.parent_path()); !folder) return folder.error();
    // Close-on-exec: a restart that replaces the process image must be able to lock again,
    // and the web engine's helper processes must not keep the lock alive.
    // Never through a link: one planted there would move the lock out of this user's folder.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) {
        const int error = errno;
        struct stat info {};
        if (error == ELOOP && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
            return make_error("the lock file " + path.string() + " is a link");
        return make_error("cannot open the lock file " + path.string() + ": " +
                          std::strerror(error));
    }
    int locked = 0;
    do {
        locked = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        if (errno == EWOULDBLOCK) return std::optional<InstanceLock>();
        return make_error("cannot lock " + path.string() + ": " + std::strerror(errno));
    }
    return std::optional<InstanceLock>(InstanceLock(path, std::move(fd)));
}

fs::path instance_lock_path(std::string_view identifier) {
    const std::string file = std::string(identifier) + ".lock";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset, empty or relative value falls through to the data folder, so the lock's place
    // never depends on the working directory.
    if (runtime != nullptr && fs::path(runtime).is_absolute()) return fs::path(runtime) / file;
    return xdg_data_home() / std::string(identifier) / file;
}

}  // namespace deskview
