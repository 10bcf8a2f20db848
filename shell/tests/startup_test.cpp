/*
 * Checks where top_centre() places a window on a monitor and what windows make_app_config() sets
 * up. The position is worked out from plain monitor and window sizes, while the configuration is
 * read back field by field.
 */
#include "startup.hpp"

#include <gtest/gtest.h>

#include "app_config.hpp"

namespace murmel {
namespace {

TEST(TopCentre, CentresHorizontallyAndSits25PixelsBelowTheTop) {
    struct Case {
        deskview::Monitor monitor;
        int window_width;
        deskview::PhysicalPosition expected;
    };
    // x is the monitor's x plus half the spare width, and y is the monitor's y plus 25. In the
    // first case 0 + (2560 - 1488) / 2 = 536; in the last -1080 + 25 = -1055.
    const std::vector<Case> cases = {
        {{"primary", {0, 0}, {2560, 1440}, 2}, 1488, {536, 25}},
        // Left of the primary monitor: a negative origin goes into the same formula.
        {{"left", {-1920, 0}, {1920, 1080}, 1}, 744, {-1332, 25}},
        // An odd difference is halved toward zero: 1175 / 2 = 587.
        {{"left", {-1920, 0}, {1920, 1080}, 1}, 745, {-1333, 25}},
        // A window wider than the monitor: -1 / 2 is 0, not -1.
        {{"small", {0, 100}, {1000, 800}, 1}, 1001, {0, 125}},
        {{"above", {0, -1080}, {1920, 1080}, 1}, 744, {588, -1055}},
    };
    for (const Case& c : cases) {
        auto position = top_centre(c.monitor, {c.window_width, 100});
        EXPECT_EQ(position.x, c.expected.x) << c.monitor.name << " " << c.window_width;
        EXPECT_EQ(position.y, c.expected.y) << c.monitor.name;
    }
}

TEST(AppConfig, WindowsAsConfigured) {
    deskview::AppConfig config = make_app_config();
    // The windows are read by index below, so their number and order are part of what is checked.
    ASSERT_EQ(config.windows.size(), 2u);
    const auto& main = config.windows[0];
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.title, "Murmel");
    EXPECT_EQ(main.size.width, 744);
    EXPECT_EQ(main.size.height, 100);
    EXPECT_FALSE(main.decorations);
    EXPECT_TRUE(main.transparent && main.always_on_top && main.visible_on_all_workspaces &&
                main.skip_taskbar && main.visible);
    const auto& settings = config.windows[1];
    EXPECT_EQ(settings.label, "settings");
    EXPECT_EQ(settings.path, "/settings");
    EXPECT_FALSE(settings.visible);
    EXPECT_TRUE(settings.center);
    // Reading an empty optional is undefined behaviour, so its presence is asserted first.
    ASSERT_TRUE(settings.min_size.has_value());
    EXPECT_EQ(settings.min_size->width, 400);
    EXPECT_EQ(settings.min_size->height, 500);
    EXPECT_NE(config.assets.resolve("/"), nullptr);
    EXPECT_NE(config.assets.resolve("/dialog"), nullptr);
}

}  // namespace
}  // namespace murmel
