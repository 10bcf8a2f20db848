// The actions other programs ask of the app: what the bus offers, how a command line becomes
// an action call, and the reasons bad input is refused with.
#include "remote_actions.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../../framework/core/tests/test_support.hpp"

namespace murmel {
namespace {

using deskview::ActionCall;
using deskview::Json;
using deskview::test_support::ScopedEnv;
using Kind = CommandLine::Kind;

// Pins the whole list, so an action that is added, dropped, renamed or given another type fails
// here until the expected pairs and the help text are brought into step.
TEST(RemoteActions, TheBusOffersEachActionWithItsParameterType) {
    // The types are D-Bus signatures: s is a string, d a double, u an unsigned 32-bit integer, as
    // an array of strings, a{ss} a dictionary from string to string. An empty type means the
    // action takes no parameter.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"show", ""},
        {"toggle-window", ""},
        {"play", ""},
        {"pause", ""},
        {"toggle-playback", ""},
        {"next", ""},
        {"previous", ""},
        {"preset", "s"},
        {"sound", "s"},
        {"mode", "s"},
        {"volume", "d"},
        {"timer-start", "u"},
        {"timer-toggle", ""},
        {"timer-stop", ""},
        {"timer-reset", ""},
        {"sleep", "u"},
        {"preferences", "s"},
        {"export", "a{ss}"},
        {"import", "as"},
        {"quit", ""},
    };
    std::vector<std::pair<std::string, std::string>> offered;
    for (const auto& action : instance_actions())
        offered.emplace_back(action.name, action.parameter_type);
    // Comparing the vectors compares their order too, so moving an action within the list also
    // counts as a change.
    EXPECT_EQ(offered, expected);
    // --help has a line for each of them.
    const std::string help = help_text();
    // The text searched for is a line break, two spaces, the name and one more space. A name
    // mentioned in running text does not match, nor does the line of a longer name that merely
    // starts the same.
    for (const auto& [name, type] : expected)
        EXPECT_NE(help.find("\n  " + name + " "), std::string::npos) << name;
}

// Accepted command lines only; the refused ones have the next test. Each line must give the right
// kind and the right ignored words, and for an action also its name and a parameter already
// converted to the action's type.
TEST(RemoteActions, CommandLinesBecomeCheckedCalls) {
    struct Case {
        std::vector<std::string> arguments;
        Kind kind;
        std::string name;
        // Null both for an action that takes no parameter and for an optional one left out, as
        // with a bare "preferences".
        Json parameter;
        // Words that were passed over but reported back. They do not make the line fail: "--sync
        // toggle-playback" still gives the action, and an unknown option alone still gives Run.
        std::vector<std::string> ignored;
    };
    // The ends of the ranges belong to them: volume takes 0 and 1, timer-start takes 180 and sleep
    // 720, and both of these take 0 as well. Relative import paths are joined to the current
    // folder and normalised: run from /a/b, "../x/./y" becomes /a/x/y. The expected paths are
    // computed from current_path(), so the cases hold wherever the test is started.
    const std::vector<Case> cases{
        {{}, Kind::Run, "", nullptr, {}},
        {{"--no-such-option"}, Kind::Run, "", nullptr, {"--no-such-option"}},
        {{"--help"}, Kind::Help, "", nullptr, {}},
        {{"-h"}, Kind::Help, "", nullptr, {}},
        {{"--version"}, Kind::Version, "", nullptr, {}},
        {{"play"}, Kind::Action, "play", nullptr, {}},
        {{"--sync", "toggle-playback"}, Kind::Action, "toggle-playback", nullptr, {"--sync"}},
        {{"preset", "Deep Focus"}, Kind::Action, "preset", "Deep Focus", {}},
        {{"volume", "0.2"}, Kind::Action, "volume", 0.2, {}},
        {{"volume", "1"}, Kind::Action, "volume", 1.0, {}},
        {{"volume", "0"}, Kind::Action, "volume", 0.0, {}},
        {{"timer-start", "25"}, Kind::Action, "timer-start", 25U, {}},
        {{"timer-start", "0"}, Kind::Action, "timer-start", 0U, {}},
        {{"timer-start", "180"}, Kind::Action, "timer-start", 180U, {}},
        {{"sleep", "30"}, Kind::Action, "sleep", 30U, {}},
        {{"sleep", "720"}, Kind::Action, "sleep", 720U, {}},
        {{"sleep", "0"}, Kind::Action, "sleep", 0U, {}},
        {{"mode", "lofi"}, Kind::Action, "mode", "lofi", {}},
        {{"preferences"}, Kind::Action, "preferences", nullptr, {}},
        {{"preferences", "history"}, Kind::Action, "preferences", "history", {}},
        {{"sound", "rain"}, Kind::Action, "sound", "rain", {}},
        {{"sound", "custom-0123456789ab"}, Kind::Action, "sound", "custom-0123456789ab", {}},
        // Every word after import is a path, made absolute against the command's folder.
        {{"import", "/music/a.flac", "/music/b c.wav"},
         Kind::Action,
         "import",
         Json::array({"/music/a.flac", "/music/b c.wav"}),
         {}},
        {{"import", "rain.ogg", "../x/./y"},
         Kind::Action,
         "import",
         Json::array({(std::filesystem::current_path() / "rain.ogg").string(),
                      (std::filesystem::current_path().parent_path() / "x/y").string()}),
         {}},
        {{"import", "--", "-odd.wav"},
         Kind::Action,
         "import",
         Json::array({(std::filesystem::current_path() / "-odd.wav").string()}),
         {}},
        // "--" ends the options, whatever follows it.
        {{"volume", "--", "0.5"}, Kind::Action, "volume", 0.5, {}},
        {{"--", "preset", "--help"}, Kind::Action, "preset", "--help", {}},
    };
    for (const auto& c : cases) {
        // Names the arguments in any failure below, since all cases share the same checks.
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        auto line = parse_command_line(c.arguments);
        // ASSERT rather than EXPECT because the next checks read the parsed line, which a refusal
        // does not hold. It also ends the test, so the cases after a refused one are not run.
        ASSERT_TRUE(line) << line.error().message;
        EXPECT_EQ(line->kind, c.kind);
        EXPECT_EQ(line->ignored, c.ignored);
        // Run, Help and Version have no action to compare; their ignored words have been checked
        // by now.
        if (c.kind != Kind::Action) continue;
        EXPECT_EQ(line->action.name, c.name);
        EXPECT_EQ(line->action.parameter, c.parameter);
        // Numbers of different Json types can compare equal, 1 and 1.0 for one, so equality alone
        // would let a wrong type through. This makes "1" for volume arrive as floating point and
        // "25" for timer-start as unsigned, as the types d and u need.
        EXPECT_EQ(line->action.parameter.type(), c.parameter.type());
    }
}

// Covers unknown actions, values out of range or not numbers, missing parameters and surplus ones.
// What is refused matters as much as the wording, because the user sees the message.
TEST(RemoteActions, BadCommandLinesAreRefusedWithTheReason) {
    struct Case {
        std::vector<std::string> arguments;
        // A piece of the message, looked for anywhere in it, so a case may stop before the message
        // ends.
        std::string reason;
    };
    // A value that parsed as a number is shown bare, as 1.5, and one that did not is quoted, as
    // "loud". An empty preset name counts as missing, while an empty volume is a bad number.
    // Quoted input is cut at 80 bytes: 100 times x leaves 80 and an ellipsis. After 79 times x,
    // the first Korean syllable would take bytes 80 to 82, so it is dropped whole and 79 remain,
    // which keeps the message valid UTF-8.
    const std::vector<Case> cases{
        {{"dance"}, "unknown action \"dance\""},
        {{"volume", "loud"}, "volume takes a number from 0 to 1, not \"loud\""},
        {{"volume", "1.5"}, "volume takes a number from 0 to 1, not 1.5"},
        {{"volume", "-1"}, "volume takes a number from 0 to 1, not -1"},
        {{"volume", "nan"}, "volume takes a number from 0 to 1, not NaN"},
        {{"volume", ""}, "volume takes a number from 0 to 1, not \"\""},
        {{"volume"}, "volume needs <0..1>"},
        {{"timer-start", "999"}, "timer-start takes whole minutes from 1 to 180"},
        {{"timer-start", "-5"}, "timer-start takes whole minutes from 1 to 180"},
        {{"timer-start", "2.5"}, "timer-start takes whole minutes from 1 to 180"},
        {{"timer-start", "99999999999"}, "timer-start takes whole minutes from 1 to 180"},
        {{"timer-start"}, "timer-start needs <minutes>"},
        {{"sleep", "721"}, "sleep takes whole minutes from 1 to 720, or 0 to turn it off, not 721"},
        {{"sleep", "soon"},
         "sleep takes whole minutes from 1 to 720, or 0 to turn it off, not \"soon\""},
        {{"sleep"}, "sleep needs <minutes>"},
        {{"mode", "jazz"}, "mode takes nature or lofi, not \"jazz\""},
        {{"preferences", "colours"}, "preferences takes sounds, timer, history, general or about"},
        {{"preset"}, "preset needs <name>"},
        {{"import"}, "import needs <file|folder>..."},
        {{"preset", ""}, "preset needs <name>"},
        {{"play", "now"}, "play takes no parameter"},
        {{"preset", "a", "b"}, "preset takes one parameter, <name>"},
        {{"mode", "--", "x", "y"}, "mode takes one parameter, <nature|lofi>"},
        // A given name is quoted cut short.
        {{std::string(100, 'x')}, "unknown action \"" + std::string(80, 'x') + "…\" "},
        {{"mode", std::string(79, 'x') + "가나"},
         "mode takes nature or lofi, not \"" + std::string(79, 'x') + "…\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        auto line = parse_command_line(c.arguments);
        ASSERT_FALSE(line) << "accepted";
        EXPECT_NE(line.error().message.find(c.reason), std::string::npos) << line.error().message;
    }
}

// The report is told in a fixed order: added, already there, skipped, failed. Each part that has
// something to tell ends its line with a line break.
TEST(RemoteActions, AnImportsReportIsTold) {
    const Json report = {
        {"added", Json::array({{{"name", "Rain"}}, {{"name", "Tin"}}})},
        {"already", Json::array({{{"name", "Waves at night"}}})},
        {"skipped", 3},
        {"failed",
         Json::array({{{"path", "/m/notes.mp3"},
                       {"reason", "undecodable"},
                       {"message", "notes.mp3: Not a sound file this computer can play"}}})},
    };
    // The added sounds are only counted, while the one already there is named. A failure is told
    // by its message alone; its path and reason do not appear in the text.
    EXPECT_EQ(import_report_text(report),
              "Added 2 sounds\n"
              "Waves at night is already in your sounds\n"
              "Skipped 3 files that are not audio\n"
              "notes.mp3: Not a sound file this computer can play\n");
    // A count of one changes the verb as well as the noun: "1 file that is not audio" against "3
    // files that are not audio". The empty lists add no line.
    const Json one = {{"added", Json::array({{{"name", "Rain"}}})},
                      {"already", Json::array()},
                      {"skipped", 1},
                      {"failed", Json::array()}};
    EXPECT_EQ(import_report_text(one), "Added 1 sound\nSkipped 1 file that is not audio\n");
    // The keys "already" and "failed" may be absent. A report with nothing to tell still gives one
    // line, so the text is not empty.
    EXPECT_EQ(import_report_text({{"added", Json::array()}, {"skipped", 0}}),
              "No sounds were added\n");
}

// Passing true chooses Korean. Action names and placeholders such as <name> stay as they are typed
// on the command line.
TEST(RemoteActions, ReasonsAreInKoreanForAKoreanUser) {
    struct Case {
        std::vector<std::string> arguments;
        std::string reason;
    };
    // The Korean topic particle depends on the sound before it, so "play은(는)" writes both forms,
    // where the volume and timer-start messages carry the one that fits.
    const std::vector<Case> cases{
        {{"dance"}, "알 수 없는 동작 \"dance\""},
        {{"volume", "loud"}, "volume은 0에서 1 사이의 숫자를 받습니다 (받은 값: \"loud\")"},
        {{"timer-start", "999"}, "timer-start는 1에서 180 사이의 분"},
        {{"preset"}, "preset에는 <name>이(가) 필요합니다"},
        {{"play", "now"}, "play은(는) 인자를 받지 않습니다"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        auto line = parse_command_line(c.arguments, true);
        ASSERT_FALSE(line) << "accepted";
        EXPECT_NE(line.error().message.find(c.reason), std::string::npos) << line.error().message;
    }
    // The bus's refusals too, which the instance leaves to the app to word.
    EXPECT_EQ(
        call_refusal_reason({deskview::CallRefusal::Kind::WrongType, "volume", "d", "s"}, true),
        "volume은(는) d 형식의 인자를 받습니다 (받은 형식: s)");
    // checked_call words its own refusals and takes the same language flag, so a call from the bus
    // is refused in the same language as a command line.
    auto call = checked_call({"mode", "jazz"}, true);
    ASSERT_FALSE(call);
    // Compared as a whole, unlike the pieces above, so nothing may follow the quoted value.
    EXPECT_EQ(call.error().message, "mode는 nature 또는 lofi를 받습니다 (받은 값: \"jazz\")");
}

// The interface's rule: English or Korean as the locale says, else its Korean fallback.
TEST(RemoteActions, TheCommandLineSpeaksTheInterfacesLanguageForTheLocale) {
    struct Case {
        const char* lc_all;
        const char* lang;
        bool korean;
    };
    // LC_ALL outranks LANG, so en_GB over ko_KR gives English, and an empty LC_ALL leaves the
    // choice to LANG. Among these cases only the English locales give false: C, German and no
    // locale at all take the Korean fallback.
    const std::vector<Case> cases{
        {"", "en_US.UTF-8", false}, {"", "ko_KR.UTF-8", true}, {"", "C", true},
        {"", "de_DE.UTF-8", true},  {"en_GB", "ko_KR", false}, {"", "", true},
        {"", "en", false},
    };
    // LC_MESSAGES ranks between LC_ALL and LANG, so a value from the machine that runs the test
    // could override the LANG of a case. It is kept empty through the whole loop.
    ScopedEnv messages("LC_MESSAGES", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lc_all) + " / " + c.lang);
        ScopedEnv all("LC_ALL", c.lc_all);
        ScopedEnv lang("LANG", c.lang);
        EXPECT_EQ(korean_locale(), c.korean);
    }
}

// The bus delivers a parameter of the declared type, a number of any width for d and u.
TEST(RemoteActions, CallsFromTheBusGetTheSameChecks) {
    struct Case {
        ActionCall call;
        std::string reason;  // empty: accepted
        // The parameter as it should be after conversion; not read for a refused call. Null beside
        // an empty reason is an accepted call without a parameter, as for preferences.
        Json checked;
    };
    // A number of another type is converted, not refused: volume 1 becomes 1.0 and a signed 30
    // becomes 30U. Modes are matched by case, so "Nature" is refused. A relative import path,
    // which the command line would have made absolute, is refused here even when the path before
    // it is good, and an empty list counts as no parameter.
    const std::vector<Case> cases{
        {{"volume", 0.5}, "", 0.5},
        {{"volume", 1}, "", 1.0},
        {{"volume", 2.0}, "volume takes a number from 0 to 1", nullptr},
        {{"timer-start", 30}, "", 30U},
        {{"timer-start", -1}, "timer-start takes whole minutes", nullptr},
        {{"timer-start", 999U}, "timer-start takes whole minutes", nullptr},
        {{"timer-start", nullptr}, "timer-start needs <minutes>", nullptr},
        {{"preset", nullptr}, "preset needs <name>", nullptr},
        {{"preferences", nullptr}, "", nullptr},
        {{"mode", "nature"}, "", "nature"},
        {{"mode", "Nature"}, "mode takes nature or lofi", nullptr},
        {{"import", Json::array({"/m/a.wav"})}, "", Json::array({"/m/a.wav"})},
        {{"import", Json::array({"/m/a.wav", "relative.wav"})},
         "import takes absolute paths of files or folders, not \"relative.wav\"",
         nullptr},
        {{"import", Json::array()}, "import needs <file|folder>...", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call.name + " " + c.call.parameter.dump());
        auto checked = checked_call(c.call);
        if (c.reason.empty()) {
            ASSERT_TRUE(checked) << checked.error().message;
            EXPECT_EQ(checked->parameter, c.checked);
            // A signed 30 and 30U compare equal as Json, so only the type shows that the
            // conversion took place.
            EXPECT_EQ(checked->parameter.type(), c.checked.type());
        } else {
            ASSERT_FALSE(checked) << "accepted";
            EXPECT_NE(checked.error().message.find(c.reason), std::string::npos)
                << checked.error().message;
        }
    }
}

}  // namespace
}  // namespace murmel
