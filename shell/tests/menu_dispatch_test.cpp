// Start at Login when the autostart entry cannot be changed: the lines on standard output, the
// error dialog in the tray language, and a check mark the shell leaves alone.
#include "menu_dispatch.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../framework/core/tests/test_support.hpp"
#include "facilities.hpp"
#include "fake_menu_item.hpp"
#include "real_app.hpp"
#include "tray_menu.hpp"

namespace murmel {
namespace {

namespace fs = std::filesystem;

// Empty output gives no lines, and a final line without a newline still counts as one.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

class AutostartToggle : public testing::RealApp {
  protected:
    void SetUp() override {
        RealApp::SetUp();
        // An ASSERT that fails in the base SetUp returns from that function only. Without this
        // check the code below would go on to use an app that may not exist.
        if (HasFatalFailure()) return;
        // The entry lies in a temporary folder, so the test never touches the autostart settings
        // of whoever runs it.
        entry = config_home / "autostart" / "murmel.desktop";
        app->state().manage(
            std::make_shared<deskview::AutostartManager>(entry, "Murmel", "/opt/murmel/murmel"));

        // Each handle gets a fake item with an id of its own, item-1 to item-15 here and from
        // item-16 for the sleep choices. The ids must differ, because a menu event is matched to
        // its action by id.
        for (ItemHandle* handle :
             {&tray->korean, &tray->english, &tray->language, &tray->show_window,
              &tray->session_history, &tray->sound_mixer, &tray->settings, &tray->start_at_login,
              &tray->check_for_updates, &tray->update_status, &tray->version_item, &tray->quit,
              &tray->sleep_menu, &tray->sleep_status, &tray->sleep_off}) {
            *handle = std::make_shared<testing::FakeMenuItem>("item-" + std::to_string(++items));
        }
        for (ItemHandle& choice : tray->sleep_choices) {
            choice = std::make_shared<testing::FakeMenuItem>("item-" + std::to_string(++items));
        }
        app->state().manage(tray);
        // Must come after the loops, since the ids are taken from the items they put in place.
        ids = capture_menu_ids(*tray);
    }
    testing::FakeMenuItem& start_at_login() {
        // The cast holds because SetUp fills this handle with a FakeMenuItem; it gives access to
        // the check mark.
        return static_cast<testing::FakeMenuItem&>(*tray->start_at_login);
    }

    // Chooses Start at Login; the lines it wrote and the dialog it opened.
    std::vector<std::string> choose_start_at_login(DialogContent& shown) {
        // Reads the next dialog number without using it up, to know the label in advance. This
        // holds only while nothing else takes a number before the choice opens its dialog.
        const std::string label = "dialog-" + std::to_string(NEXT_ID.load());
        ::testing::internal::CaptureStdout();
        dispatch_menu_event(*app, ids, ids.start_at_login);
        const std::string out = ::testing::internal::GetCapturedStdout();
        // The window may appear only once the event loop has run, so the loop is turned until it
        // does or the wait gives up.
        const bool opened = testing::pump_until([&] { return app->window(label) != nullptr; });
        EXPECT_TRUE(opened) << "no result dialog";
        if (opened) {
            // The content is copied before the answer, because answering ends the dialog. Leaving
            // it unanswered would carry an open dialog into the next case.
            shown = *dialogs().content(label);
            dialogs().respond(label, true);
        }
        return lines_of(out);
    }

    deskview::test_support::TempFolder config_home;
    fs::path entry;
    int items = 0;
    std::shared_ptr<TrayMenuState> tray =
        std::make_shared<TrayMenuState>("0.4.5", UpdateUpToDate{"0.4.5"});
    MenuIds ids;
};

TEST_F(AutostartToggle, AFailedSwitchReportsTheErrorAndKeepsTheMark) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& entry)> break_entry;
        bool enabled;  // before the choice
        std::string lang;
        std::string announce, failed;  // the output lines
        std::string title, message_prefix, button;
    };
    // A plain file in place of the folder keeps the entry from being created, so enabling fails
    // from the off state. A folder in place of the entry counts as enabled because the path
    // exists, and as it is not empty, removing it fails.
    const Case cases[] = {
        {"the autostart folder is a file",
         [](const fs::path& entry) { std::ofstream(entry.parent_path()) << "not a folder"; }, false,
         "en", "Enabling autostart...", "Failed to enable autostart: ", "Error",
         "Failed to enable autostart: ", "Done"},
        {"the entry is a folder that cannot be unlinked",
         [](const fs::path& entry) { fs::create_directories(entry / "inside"); }, true, "ko",
         "Disabling autostart...", "Failed to disable autostart: ", "오류",
         "자동 실행 해제에 실패했습니다: ", "확인"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        // Clears what the previous case put there: its plain file would block the folders the next
        // one creates.
        fs::remove_all(config_home / "autostart", ignored);
        c.break_entry(entry);
        // Confirms the starting state, which decides whether the choice tries to enable or to
        // disable.
        ASSERT_EQ(*app->state().get<deskview::AutostartManager>()->is_enabled(), c.enabled);
        // The language changes the dialog alone; the lines on standard output stay English in both
        // cases.
        tray->set_lang(c.lang);
        start_at_login().checked = c.enabled;

        DialogContent shown;
        const auto lines = choose_start_at_login(shown);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], c.announce);
        ASSERT_TRUE(lines[1].starts_with(c.failed)) << lines[1];
        // What follows the fixed prefix is the error itself. The dialog must show the same text
        // after its own translated prefix.
        const std::string error = lines[1].substr(c.failed.size());
        EXPECT_NE(error.find(entry.parent_path().string()), std::string::npos)
            << "the error names what failed: " << error;

        EXPECT_EQ(shown.title, c.title);
        EXPECT_EQ(shown.message, c.message_prefix + error);
        EXPECT_EQ(shown.kind, "error");
        EXPECT_EQ(shown.confirm, c.button);
        EXPECT_FALSE(shown.cancel.has_value());
        EXPECT_EQ(start_at_login().checked, c.enabled) << "the mark follows only a switch";
    }
}

TEST(SleepRequest, EachSleepTimerItemAsksThePageForItsChoice) {
    MenuIds ids;
    ids.sleep_off = "off";
    ids.quit = "quit";
    for (std::size_t i = 0; i < ids.sleep_choices.size(); ++i) {
        ids.sleep_choices[i] = "choice-" + std::to_string(i);
    }
    const struct {
        std::string id;
        // The minutes, or "focus-end" for the choice that waits for the focus session. Off is the
        // number 0, which is a request too, while nullopt means the item is no sleep timer item
        // and the page is not asked.
        std::optional<deskview::Json> request;
    } cases[] = {
        {"choice-0", 15},       {"choice-1", 30},   {"choice-2", 45},          {"choice-3", 60},
        {"choice-4", 90},       {"choice-5", 120},  {"choice-6", "focus-end"}, {"off", 0},
        {"quit", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [id, request] : cases) EXPECT_EQ(sleep_request(ids, id), request) << id;
}

}  // namespace
}  // namespace murmel
