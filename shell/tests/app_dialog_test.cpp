/*
 * Follows a dialog from its label and JSON content to the answer its caller waits for, and checks
 * the autostart result texts. DialogState is first tested alone: add returns a future, respond
 * completes it, and remove makes a pending get throw. The DialogWindow test then uses a running
 * app, where show blocks on a second thread while the test thread pumps events.
 */
#include "app_dialog.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "menu_dispatch.hpp"
#include "real_app.hpp"

namespace murmel {
namespace {

using namespace std::chrono_literals;

// Without an argument the dialog has no cancel text; sample("Later") gives it one.
DialogContent sample(std::optional<std::string> cancel = std::nullopt) {
    return {"Title", "Message", "success", "Done", std::move(cancel)};
}

TEST(DialogLabels, CountUpAndAreNeverReused) {
    const std::string first = next_dialog_label();
    const std::string second = next_dialog_label();
    // Cuts off the seven characters of "dialog-" and reads the rest as a number, so "dialog-12"
    // gives 12. stoull throws if no digits follow.
    const auto number = [](const std::string& label) {
        EXPECT_EQ(label.rfind("dialog-", 0), 0u);
        return std::stoull(label.substr(7));
    };
    EXPECT_EQ(number(second), number(first) + 1);
}

TEST(DialogContentJson, KeepsKeyOrderAndSendsAMissingCancelAsNull) {
    // The dumped text is compared, not the parsed values, so a change in key order fails too.
    EXPECT_EQ(
        to_json(sample()).dump(),
        R"({"title":"Title","message":"Message","kind":"success","confirm":"Done","cancel":null})");
    EXPECT_EQ(to_json(sample("Later"))["cancel"], "Later");
}

TEST(DialogState, AnswerReachesOnlyItsOwnCaller) {
    DialogState state;
    auto first = state.add("dialog-1", sample());
    auto second = state.add("dialog-2", sample("Later"));

    // The second dialog is answered while the first is still open, which shows that answers are
    // routed by label and not by age.
    state.respond("dialog-2", true);
    EXPECT_TRUE(second.get());
    // A zero wait only polls: timeout means the first caller is still pending.
    EXPECT_EQ(first.wait_for(0ms), std::future_status::timeout);
    EXPECT_EQ(state.content("dialog-1")->title, "Title");
    EXPECT_EQ(state.content("dialog-2").error().message, "Dialog not found");

    state.respond("dialog-2", false);  // answered already: ignored
    state.respond("dialog-1", false);
    EXPECT_FALSE(first.get());
}

TEST(DialogState, RemovingAnUnansweredEntryWakesTheCaller) {
    DialogState state;
    auto answer = state.add("dialog-9", sample());
    // The delay makes it likely that get() is already blocked when the entry is removed. The test
    // also holds if removal comes first, since get() then throws at once.
    std::thread destroyer([&] {
        std::this_thread::sleep_for(20ms);
        state.remove("dialog-9");
    });
    EXPECT_THROW(answer.get(), std::future_error);
    destroyer.join();
    EXPECT_FALSE(state.content("dialog-9").ok());
}

using DialogWindow = testing::RealApp;

TEST_F(DialogWindow, AWindowClosedWithoutAnAnswerWakesItsCallerWithFalse) {
    // show returns only after the answer, so the label is predicted from the counter. It must be
    // read before the call starts, and nothing else may take a label in between.
    const std::string label = "dialog-" + std::to_string(NEXT_ID.load());
    // The call needs its own thread because it blocks, while this thread has to keep pumping for
    // the window to appear.
    auto answer = std::async(std::launch::async, [this] { return show(*app, sample("Later")); });
    ASSERT_TRUE(testing::pump_until([&] { return app->window(label) != nullptr; })) << label;
    EXPECT_EQ(dialogs().content(label)->cancel, "Later");

    // Closed the way a window manager closes it: a delete request, then the window is gone.
    ASSERT_TRUE(app->window(label)->close());
    const bool woke =
        testing::pump_until([&] { return answer.wait_for(0ms) == std::future_status::ready; });
    // The future's destructor waits for the thread started by std::async. Without this answer a
    // failed assertion below would hang the test instead of reporting.
    if (!woke) dialogs().respond(label, true);  // let the caller go
    ASSERT_TRUE(woke) << "the caller still waits for a window that is gone";
    EXPECT_FALSE(answer.get());
    EXPECT_EQ(app->window(label), nullptr);
    EXPECT_FALSE(dialogs().content(label).ok());
}

TEST(AutostartDialogs, TextsPerOutcomeAndLanguage) {
    struct Case {
        AutostartOutcome outcome;
        bool korean;
        std::string title, message, kind, button;
    };
    const std::vector<Case> cases = {
        {AutostartOutcome::Enabled, false, "Success", "Start at Login has been enabled.", "success",
         "Done"},
        {AutostartOutcome::Enabled, true, "성공", "로그인 시 자동 실행이 설정되었습니다.",
         "success", "확인"},
        {AutostartOutcome::Disabled, false, "Success", "Start at Login has been disabled.",
         "success", "Done"},
        {AutostartOutcome::Disabled, true, "성공", "로그인 시 자동 실행이 해제되었습니다.",
         "success", "확인"},
        {AutostartOutcome::EnableFailed, false, "Error", "Failed to enable autostart: boom",
         "error", "Done"},
        {AutostartOutcome::EnableFailed, true, "오류", "자동 실행 설정에 실패했습니다: boom",
         "error", "확인"},
        {AutostartOutcome::DisableFailed, false, "Error", "Failed to disable autostart: boom",
         "error", "Done"},
        {AutostartOutcome::DisableFailed, true, "오류", "자동 실행 해제에 실패했습니다: boom",
         "error", "확인"},
    };
    for (const Case& c : cases) {
        // "boom" is passed for the successful outcomes as well. Their expected messages do not
        // contain it, so the test also shows that the error is ignored there.
        DialogContent content = autostart_dialog(c.outcome, "boom", c.korean);
        EXPECT_EQ(content.title, c.title);
        EXPECT_EQ(content.message, c.message);
        EXPECT_EQ(content.kind, c.kind);
        EXPECT_EQ(content.confirm, c.button);
        EXPECT_FALSE(content.cancel.has_value());
    }
}

}  // namespace
}  // namespace murmel
