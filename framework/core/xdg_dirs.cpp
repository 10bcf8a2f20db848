/*
 * Finds the per-user base folders from the environment, with the home folder as fallback, and
 * creates private folders. The lookups only compute paths: a returned folder need not exist until
 * create_private_folder is called.
 */
#include "xdg_dirs.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace deskview {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> absolute_from_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    fs::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

fs::path home_folder() {
    if (auto home = absolute_from_env("HOME")) return *home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it knows no limit, hence the fixed size.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 even when the user has no entry; found is then null. pw_dir points into
    // buffer, so it is copied into a path before the buffer goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return "/";
}

fs::path base_folder(const char* variable, const char* fallback_under_home) {
    if (auto folder = absolute_from_env(variable)) return *folder;
    return home_folder() / fallback_under_home;
}

}  // namespace

fs::path xdg_data_home() {
    return base_folder("XDG_DATA_HOME", ".local/share");
}
fs::path xdg_state_home() {
    return base_folder("XDG_STATE_HOME", ".local/state");
}
fs::path xdg_config_home() {
    return base_folder("XDG_CONFIG_HOME", ".config");
}

Result<void> create_private_folder(const fs::path& folder) {
    fs::path prefix;
    for (const auto& part : folder) {
        prefix /= part;
        // Creating first and examining the failure afterwards tolerates another process making the
        // same folder meanwhile. Folders that exist keep their mode.
        if (mkdir(prefix.c_str(), 0700) == 0) continue;
        // Saved at once, because the stat below may overwrite errno.
        int error = errno;
        struct stat info {};
        // stat follows symbolic links, so a link to a folder is accepted as a parent.
        if (error == EEXIST && stat(prefix.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
        // Something other than a usable folder is in the way, and "File exists" would be a
        // confusing message.
        if (error == EEXIST) error = ENOTDIR;
        return make_error("cannot create folder " + prefix.string() + ": " + std::strerror(error));
    }
    return {};
}

}  // namespace deskview
