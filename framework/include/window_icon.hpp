// The icon that window lists and Alt+Tab show for every window of the process.
#pragma once

#include <span>
#include <vector>

#include "../core/result.hpp"

namespace deskview {

// PNG images of one icon at several sizes; the window manager picks the nearest size.
// Applies to the windows that exist and to those made later. GTK must be initialised.
Result<void> set_window_icon(const std::vector<std::span<const unsigned char>>& pngs);

}  // namespace deskview
