// Files compiled into the executable by the build.
#pragma once

#include <span>

#include "asset_table.hpp"

namespace murmel {
std::span<const deskview::Asset> embedded_assets();  // the built web UI and the loops
// The 40 x 36 tray glyph (shell/icons): the symbolic SVG and its light rendering.
std::span<const unsigned char> tray_icon_symbolic_svg();
std::span<const unsigned char> tray_icon_light_png();
// The application icon rendered at 16, 32, 48, 64, 128 and 256 pixels.
std::span<const unsigned char> app_icon_png_16();
std::span<const unsigned char> app_icon_png_32();
std::span<const unsigned char> app_icon_png_48();
std::span<const unsigned char> app_icon_png_64();
std::span<const unsigned char> app_icon_png_128();
std::span<const unsigned char> app_icon_png_256();
}  // namespace murmel
