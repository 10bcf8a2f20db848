// The file this process was started from.
#pragma once

#include <filesystem>

namespace deskview {

// Read once, when the program starts: after an update has replaced the file, /proc/self/exe
// names the old, deleted image, while this path names the installed one. Empty when the
// system does not tell.
const std::filesystem::path& installed_executable();

}  // namespace deskview
