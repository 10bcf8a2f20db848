// Whether the windows draw through GL. WebKit composites through GL whenever it can; without a
// GPU that GL is Mesa's software rasteriser, whose shader compiles hold every frame for about
// a second after a launch and whose drawing costs more CPU than WebKit's own painting.
#pragma once

#include <filesystem>

namespace deskview {

// True when a DRM render node (renderD*) in dri_folder can be opened for drawing and software
// GL is not forced (LIBGL_ALWAYS_SOFTWARE set to anything but 0 or empty).
bool hardware_gl_available(const std::filesystem::path& dri_folder = "/dev/dri");

}  // namespace deskview
