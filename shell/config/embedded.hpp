// Files compiled into the executable by the build.
#pragma once

#include <span>

#include "asset_table.hpp"

namespace murmel {
std::span<const deskview::Asset> embedded_assets();  // the built web UI and the loops
// The 40 x 36 tray glyph (shell/icons): the symbolic SVG and its light rendering.
std::span<const unsigned char> tray_icon_symbolic_svg();
std::span<const unsigned char> tray_icon_light_png();
}  // namespace murmel
