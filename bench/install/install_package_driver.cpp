// Installs one release package over an application tree with the updater's own install code,
// for bench/run to time against plain `tar -xzf` of the same file.
//
//   install_package_driver PACKAGE.tar.gz APP_DIR EXECUTABLE_NAME
//
// APP_DIR must exist (it is swapped out as a whole). Exit 0 when installed, 1 with the
// installer's message otherwise, 2 on wrong usage.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "updater/package_install.hpp"

namespace {

struct FileDescriptor {
    int fd;
    explicit FileDescriptor(const char* path) : fd(::open(path, O_RDONLY | O_CLOEXEC)) {}
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PACKAGE.tar.gz APP_DIR EXECUTABLE_NAME\n", argv[0]);
        return 2;
    }
    const FileDescriptor package(argv[1]);
    if (package.fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    const auto installed = deskview::updater::install_package(package.fd, {argv[2], argv[3]});
    if (!installed) {
        std::fprintf(stderr, "install failed: %s\n", installed.error().message.c_str());
        return 1;
    }
    return 0;
}
