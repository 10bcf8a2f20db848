// Files compiled into the executable by the build.
#pragma once

#include <span>

#include "asset_table.hpp"

namespace murmel {
std::span<const deskview::Asset> embedded_assets();  // the built web UI and the loops
std::span<const unsigned char> tray_icon_png();      // the 40 x 36 tray glyph
}  // namespace murmel
