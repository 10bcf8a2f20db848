/*
 * Runs tables of shortcut texts through parse_accelerator and checks either the GTK string that
 * to_gtk_accelerator builds from the result or the error message. A successful parse gives a value
 * with four modifier flags and a key name, and one test looks at that value directly so a mistake
 * can be pinned to parsing or to conversion. The tests share no state.
 */
#include "accelerator.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace deskview {
namespace {

TEST(Accelerator, ParsesPageNotationIntoGtkForm) {
    // Modifiers come out in the fixed order Control, Shift, Alt, Super whatever the input order,
    // so Shift+Alt+Ctrl+Super+x gives <Control><Shift><Alt><Super>X. A letter's case follows
    // Shift, not the typed case: CommandOrControl+P gives a lowercase p. Names match in any case,
    // as cmd+enter shows.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"CmdOrCtrl+Shift+Space", "<Control><Shift>space"},
        {"CommandOrControl+Shift+P", "<Control><Shift>P"},
        {"CommandOrControl+P", "<Control>p"},
        {"Shift+Alt+Ctrl+Super+x", "<Control><Shift><Alt><Super>X"},
        {"Alt+F4", "<Alt>F4"},
        {"F24", "F24"},
        {"Ctrl+Comma", "<Control>comma"},
        {"Super+1", "<Super>1"},
        {"Meta+Option+Period", "<Alt><Super>period"},
        {"cmd+enter", "<Control>Return"},
        {"Control+Return", "<Control>Return"},
        {"Esc", "Escape"},
        {"Escape", "Escape"},
        {"Ctrl+Tab", "<Control>Tab"},
        {"Ctrl+Backspace", "<Control>BackSpace"},
        {"Ctrl+Delete", "<Control>Delete"},
        {"Ctrl+Insert", "<Control>Insert"},
        {"Home", "Home"},
        {"End", "End"},
        {"PageUp", "Page_Up"},
        {"PageDown", "Page_Down"},
        {"Alt+Up", "<Alt>Up"},
        {"Alt+ArrowDown", "<Alt>Down"},
        {"Alt+Left", "<Alt>Left"},
        {"Alt+ArrowRight", "<Alt>Right"},
        {"Ctrl+Minus", "<Control>minus"},
        {"Ctrl+Plus", "<Control>equal"},
        {"Ctrl+Equal", "<Control>equal"},
        {"Ctrl+Slash", "<Control>slash"},
        {"Ctrl+Backslash", "<Control>backslash"},
        {"Ctrl+Semicolon", "<Control>semicolon"},
        {"Ctrl+Quote", "<Control>apostrophe"},
        {"Ctrl+Backquote", "<Control>grave"},
        {"Ctrl+BracketLeft", "<Control>bracketleft"},
        {"Ctrl+BracketRight", "<Control>bracketright"},
        {"Ctrl + Shift + K", "<Control><Shift>K"},
        // Keys as the page records them: the character typed.
        {"CommandOrControl+Alt+/", "<Control><Alt>slash"},
        {"CommandOrControl+Shift+?", "<Control><Shift>question"},
        {"Alt+,", "<Alt>comma"},
        {"Super+[", "<Super>bracketleft"},
        {"Control+Shift+!", "<Control><Shift>exclam"},
    };
    for (const auto& [text, gtk] : cases) {
        auto parsed = parse_accelerator(text);
        // ASSERT ends the test at the first text that fails to parse, because the next line
        // dereferences the result.
        ASSERT_TRUE(parsed.ok()) << text << ": " << parsed.error().message;
        EXPECT_EQ(to_gtk_accelerator(*parsed), gtk) << text;
    }
}

TEST(Accelerator, KeepsModifiersAndKeyApart) {
    auto parsed = parse_accelerator("CmdOrCtrl+Shift+p");
    ASSERT_TRUE(parsed.ok());
    EXPECT_TRUE(parsed->control);
    EXPECT_TRUE(parsed->shift);
    EXPECT_FALSE(parsed->alt);
    EXPECT_FALSE(parsed->super);
    // The key is stored in upper case even though p was typed; lowering it when Shift is absent is
    // left to the conversion.
    EXPECT_EQ(parsed->key, "P");
}

TEST(Accelerator, RejectsMalformedTexts) {
    // F0 and F25 sit just outside the accepted function keys, and F05 shows that a leading zero is
    // refused. Ctrl++ splits into an empty part, so the plus key has to be written as Plus.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "empty"},
        {"  ", "empty"},
        {"Ctrl+Shift", "no key"},
        {"Ctrl+A+B", "more than one key"},
        {"Ctrl+Hyper+A", "unknown key `Hyper`"},
        {"Ctrl+F0", "unknown key `F0`"},
        {"Ctrl+F25", "unknown key `F25`"},
        {"Ctrl+F05", "unknown key `F05`"},
        {"Ctrl+AB", "unknown key `AB`"},
        {"Ctrl++", "empty part"},
        {"+A", "empty part"},
        {"Ctrl+A+", "empty part"},
        {"Ctrl+\u00c4", "unknown key"},  // no key symbol for a non-ASCII character here
    };
    for (const auto& [text, why] : cases) {
        auto parsed = parse_accelerator(text);
        ASSERT_FALSE(parsed.ok()) << text;
        // Only a fragment of the message is searched for, so the wording around it can change
        // without breaking these rows.
        EXPECT_NE(parsed.error().message.find(why), std::string::npos)
            << text << ": " << parsed.error().message;
    }
}

}  // namespace
}  // namespace deskview
