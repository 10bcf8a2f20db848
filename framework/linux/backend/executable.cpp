/*
 * Reads the path of the running program once, during static initialisation, and returns that same
 * path for the rest of the process.
 */
#include "executable.hpp"

#include <string>
#include <string_view>
#include <system_error>

namespace deskview {

namespace {

std::filesystem::path read_own_executable() {
    std::error_code error;
    std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
    // An unreadable link gives an empty path, which callers of installed_executable must expect.
    if (error) return {};
    // Replaced before we looked: the link reads "<path> (deleted)".
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
    return path;
}

const std::filesystem::path kStartedFrom = read_own_executable();

}  // namespace

const std::filesystem::path& installed_executable() {
    return kStartedFrom;
}

}  // namespace deskview
