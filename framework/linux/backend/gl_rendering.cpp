/*
 * Answers whether drawing can use a GPU, from the environment first and then from the device nodes
 * this process may open.
 */
#include "gl_rendering.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace deskview {

bool hardware_gl_available(const std::filesystem::path& dri_folder) {
    const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    if (forced != nullptr && *forced != '\0' && std::string_view(forced) != "0") return false;
    std::error_code error;
    // The error_code forms do not throw: a missing or unreadable folder ends the loop and gives
    // false.
    for (std::filesystem::directory_iterator it(dri_folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with("renderD") && access(it->path().c_str(), R_OK | W_OK) == 0)
            return true;
    }
    return false;
}

}  // namespace deskview
