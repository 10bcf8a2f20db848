/*
 * Checks the text of an autostart desktop entry, the quoting of its Exec argument and the path
 * where it is stored. Quoting is tested alone as the first of two escaping stages; the entry text
 * then adds the string-value escaping on top.
 */
#include "autostart_entry.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "test_support.hpp"

namespace deskview {
namespace {

TEST(AutostartEntry, DescribesTheExecutable) {
    EXPECT_EQ(autostart_entry_text("Murmel", "/usr/bin/murmel", "app.murmel.desktop"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Murmel\n"
              "Icon=app.murmel.desktop\n"
              "Exec=/usr/bin/murmel\n"
              "X-GNOME-Autostart-enabled=true\n");
    // Without the third argument the Icon line is left out entirely, not written empty.
    EXPECT_EQ(autostart_entry_text("Murmel", "/usr/bin/murmel").find("Icon="), std::string::npos);
}

// A backslash inside quotes is escaped once for the Exec rules and once more for the string
// value, so the file holds four.
TEST(AutostartEntry, EscapesTheExecLineTwice) {
    auto text = autostart_entry_text("My\nApp", "/opt/a\\b/murmel");
    // The path holds one backslash, quoting makes it two and the string value four, which this
    // literal spells as eight. Name gets only the string-value step.
    EXPECT_NE(text.find("Exec=\"/opt/a\\\\\\\\b/murmel\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Name=My\\nApp\n"), std::string::npos) << text;
}

TEST(QuoteExecArgument, QuotesOnlyWhenNeeded) {
    // A percent sign is doubled but does not cause quotes by itself; a space does. Inside quotes
    // the double quote, backtick, dollar and backslash gain a backslash, while characters such as
    // ; or ~ only force the quotes. An empty argument becomes a quoted empty string.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/usr/bin/murmel", "/usr/bin/murmel"},
        {"/opt/My App/murmel", "\"/opt/My App/murmel\""},
        {"/opt/50%/murmel", "/opt/50%%/murmel"},
        {"/opt/50% off/murmel", "\"/opt/50%% off/murmel\""},
        {"/a\"b", "\"/a\\\"b\""},
        {"/a`b", "\"/a\\`b\""},
        {"/a$b", "\"/a\\$b\""},
        {"/a\\b", "\"/a\\\\b\""},
        {"/a'b", "\"/a'b\""},
        {"/a;b", "\"/a;b\""},
        {"/a(b)", "\"/a(b)\""},
        {"/~x", "\"/~x\""},
        {"", "\"\""},
    };
    for (const auto& [argument, quoted] : cases) {
        EXPECT_EQ(quote_exec_argument(argument), quoted) << argument;
    }
}

TEST(AutostartEntry, LivesInTheConfigFolder) {
    test_support::ScopedEnv config("XDG_CONFIG_HOME", "/tmp/cfg");
    EXPECT_EQ(autostart_entry_path("app.murmel"), "/tmp/cfg/autostart/app.murmel.desktop");
    // A relative XDG_CONFIG_HOME is ignored, so the path falls back to .config under HOME.
    test_support::ScopedEnv relative("XDG_CONFIG_HOME", "cfg");
    test_support::ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(autostart_entry_path("app.murmel"), "/home/u/.config/autostart/app.murmel.desktop");
}

}  // namespace
}  // namespace deskview
