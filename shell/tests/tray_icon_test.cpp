// The tray glyph ships as a symbolic SVG and two PNG renderings of it (shell/icons); a glyph
// edited in one file but not rendered again into the others would show two shapes.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "embedded.hpp"
#include "gobject_ptr.hpp"

namespace murmel {
namespace {

using deskview::GErrorOut;
using deskview::GErrorPtr;
using deskview::GObjectPtr;

// Has to match the SVG's text exactly, including case, since it is found by a plain text search.
constexpr const char* kSymbolicColour = "#bebebe";  // what render-pngs.py replaces

// Takes PNG and SVG alike, as the loader recognises the format from the bytes. On failure it
// records a test failure and returns null, which the caller must check.
GObjectPtr<GdkPixbuf> decode(std::span<const unsigned char> bytes) {
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    GErrorPtr error;
    const bool written =
        gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), GErrorOut(error));
    // Closing tells the loader the data is complete; it must happen even after a failed write.
    GErrorPtr close_error;
    const bool closed = gdk_pixbuf_loader_close(loader.get(), GErrorOut(close_error));
    // After a failed write the write error is the cause and is the one reported; the close error
    // is used when the write went through.
    if (!written || !closed) {
        ADD_FAILURE() << "does not decode: "
                      << deskview::error_message(written ? close_error : error);
        return {};
    }
    // The loader owns the pixbuf and is released on return, so the result needs a reference of its
    // own.
    return GObjectPtr<GdkPixbuf>::ref(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

// A file that cannot be opened gives an empty vector, so the mistake shows up when the bytes are
// decoded.
std::vector<unsigned char> read_source_file(const std::string& relative) {
    std::ifstream file(std::string(MURMEL_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// The symbolic SVG drawn in another colour, as render-pngs.py does.
GObjectPtr<GdkPixbuf> render_symbolic(const std::string& colour) {
    const auto svg = tray_icon_symbolic_svg();
    std::string text(svg.begin(), svg.end());
    // One occurrence is replaced, so the SVG must name the colour in a single place to be
    // recoloured completely.
    const auto at = text.find(kSymbolicColour);
    if (at == std::string::npos) {
        ADD_FAILURE() << "the SVG does not draw in " << kSymbolicColour;
        return {};
    }
    text.replace(at, std::string(kSymbolicColour).size(), colour);
    return decode({reinterpret_cast<const unsigned char*>(text.data()), text.size()});
}

struct Rgba {
    int r, g, b, a;
};

Rgba pixel(GdkPixbuf* image, int x, int y) {
    // Rows may be padded, so the stride is used instead of width times channels: 40 pixels of 4
    // channels need 160 bytes, but a row may take more.
    const auto row = static_cast<std::size_t>(y) * gdk_pixbuf_get_rowstride(image);
    const auto column = static_cast<std::size_t>(x) * gdk_pixbuf_get_n_channels(image);
    const guint8* p = gdk_pixbuf_read_pixels(image) + row + column;
    // Without an alpha channel p[3] would belong to the next pixel, or lie past the end for the
    // last one, so the pixel counts as opaque.
    return {p[0], p[1], p[2], gdk_pixbuf_get_has_alpha(image) ? p[3] : 255};
}

TEST(TrayIcon, BothPngsAreRenderingsOfTheSymbolicGlyph) {
    struct Case {
        const char* name;
        std::vector<unsigned char> png;
        const char* colour;
        int level;  // of each channel in that colour
    };
    const auto light = tray_icon_light_png();
    const Case cases[] = {
        {"tray-light.png (embedded)", {light.begin(), light.end()}, "#ffffff", 255},
        {"tray-dark.png", read_source_file("shell/icons/tray-dark.png"), "#000000", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto png = decode(c.png);
        auto expected = render_symbolic(c.colour);
        ASSERT_TRUE(png && expected);
        // Both sizes are settled before the loops, which use 40 and 36 as fixed bounds and would
        // otherwise read outside a smaller image.
        ASSERT_EQ(gdk_pixbuf_get_width(png.get()), 40);
        ASSERT_EQ(gdk_pixbuf_get_height(png.get()), 36);
        ASSERT_EQ(gdk_pixbuf_get_width(expected.get()), 40);
        ASSERT_EQ(gdk_pixbuf_get_height(expected.get()), 36);
        int covered = 0;
        for (int y = 0; y < 36; ++y) {
            for (int x = 0; x < 40; ++x) {
                const Rgba got = pixel(png.get(), x, y);
                const Rgba want = pixel(expected.get(), x, y);
                // Alpha is compared at every pixel, because it carries the shape; 2 steps of 255
                // allow for rounding between renderers.
                ASSERT_LE(std::abs(got.a - want.a), 2) << "alpha at " << x << "," << y;
                // At low alpha little colour survives rounding: premultiplied with alpha 10, a
                // channel has just 11 levels.
                if (got.a < 128) continue;
                ++covered;
                ASSERT_LE(std::abs(got.r - c.level) + std::abs(got.g - c.level) +
                              std::abs(got.b - c.level),
                          6)
                    << "colour at " << x << "," << y;
            }
        }
        // Two blank images would agree in every alpha value and pass the loops.
        EXPECT_GT(covered, 200) << "the glyph is drawn, not empty";
    }
}

}  // namespace
}  // namespace murmel
