/*
 * Checks the tray menu from its spec to the texts and ticks its items show. TrayFixture attaches
 * fake items to a TrayMenuState and puts that state in a registry; the tests call the functions
 * that change language, labels, shortcut and sleep status, or send the same as commands, and read
 * the outcome off the fakes. The state keeps the language, the update state and the last sleep
 * status, so a language switch can render them again without being told them anew. The update
 * tests at the end set up only the two items they read, or none.
 */
#include "tray_menu.hpp"

#include <gtest/gtest.h>

#include "fake_menu_item.hpp"

namespace murmel {
namespace {

using testing::FakeMenuItem;

// Starts each test with a full set of attached items, an up-to-date update state and the state
// registered.
struct TrayFixture : ::testing::Test {
    void SetUp() override {
        state = std::make_shared<TrayMenuState>("0.4.5", UpdateUpToDate{"0.4.5"});
        std::vector<ItemHandle> handles;
        handles.reserve(kTrayItemCount);
        for (std::size_t i = 0; i < kTrayItemCount; ++i) {
            // The fakes start with empty labels, so any label a test sees was put there by the
            // code it calls.
            items.push_back(std::make_shared<FakeMenuItem>("item-" + std::to_string(i)));
            handles.push_back(items.back());
        }
        // The numbered ids say nothing about an item's role, so attach_items has only the order of
        // the handles to go by.
        attach_items(*state, handles);
        registry.manage(state);
    }
    // The cast is unchecked and holds because the fixture attaches nothing but FakeMenuItem
    // objects. The handle must not be null.
    FakeMenuItem& fake(const ItemHandle& handle) { return static_cast<FakeMenuItem&>(*handle); }

    deskview::StateRegistry registry;
    std::shared_ptr<TrayMenuState> state;
    std::vector<std::shared_ptr<FakeMenuItem>> items;
};

TEST(TrayMenuSpec, ListsTheItemsInMenuOrderWithStartingValues) {
    auto spec = tray_menu_spec("Version 0.4.5", true);
    using Kind = deskview::MenuItemSpec::Kind;
    std::vector<std::string> labels;
    labels.reserve(spec.size());
    for (const auto& item : spec) labels.push_back(item.kind == Kind::Separator ? "-" : item.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Show Window", "Session History", "Sound Mixer",
                                                "Sleep Timer", "-", "Start at Login", "Language",
                                                "-", "Update status", "Version 0.4.5",
                                                "Check for Updates", "-", "Settings...", "Quit"}));
    // The indexes count separators: Show Window is 0, the first separator 4, Start at Login 5 and
    // Settings... 12.
    EXPECT_EQ(spec[0].accelerator, "CmdOrCtrl+Shift+Space");
    EXPECT_EQ(spec[12].accelerator, "CmdOrCtrl+Comma");
    // The tick comes from the second argument of tray_menu_spec, which is true here.
    EXPECT_TRUE(spec[5].checked);
    EXPECT_FALSE(spec[8].enabled);
    EXPECT_FALSE(spec[9].enabled);
    // The size is asserted before the children are read by index. Neither language is ticked in
    // the spec; sync_language_tray does that later.
    ASSERT_EQ(spec[6].children.size(), 2u);
    EXPECT_EQ(spec[6].children[0].id, kLangKoId);
    EXPECT_EQ(spec[6].children[0].label, "한국어");
    EXPECT_FALSE(spec[6].children[0].checked);
    EXPECT_EQ(spec[6].children[1].id, kLangEnId);
    EXPECT_FALSE(spec[6].children[1].checked);

    // The status line and Off are greyed until the page says a sleep timer runs.
    std::vector<std::string> sleep;
    for (const auto& item : spec[3].children) {
        if (item.kind == Kind::Separator) {
            sleep.emplace_back("-");
        } else {
            sleep.push_back(item.label + (item.enabled ? "" : " (off)"));
        }
    }
    EXPECT_EQ(sleep,
              (std::vector<std::string>{"No sleep timer set (off)", "-", "15 minutes", "30 minutes",
                                        "45 minutes", "60 minutes", "90 minutes", "2 hours",
                                        "When the focus timer ends", "-", "Off (off)"}));

    // attach_items must pick the same items the tray builds from the menu's item list.
    std::size_t items = 0;
    // A lambda cannot name itself, so it receives itself as self in order to descend into the
    // submenus.
    const auto count = [&](const auto& self,
                           const std::vector<deskview::MenuItemSpec>& specs) -> void {
        for (const auto& item : specs) {
            // Separators are left out of the count, as they have no handle.
            if (item.kind == Kind::Separator) continue;
            ++items;
            self(self, item.children);
        }
    };
    count(count, spec);
    // 11 entries at the top level, 9 under Sleep Timer and 2 under Language make 22. An entry
    // added to the spec needs both the constant and the order in attach_items adjusted.
    EXPECT_EQ(items, kTrayItemCount);
}

TEST_F(TrayFixture, SleepStatusFollowsThePageInTheTrayLanguage) {
    using Phase = SleepStatus::Phase;
    struct Case {
        std::string lang;
        SleepStatus status;
        std::string line;
        bool off_offered;
        // The texts of the submenu's title, three of its seven choices and Off. They depend on the
        // language alone, not on the phase.
        std::string menu, thirty, two_hours, focus_end, off;
    };
    // The minutes appear only in the Running line; Fading and Off pass 0 and show no number. Off
    // is offered in both phases in which a timer still runs.
    const Case cases[] = {
        {"en",
         {Phase::Running, 12},
         "Sounds stop in 12 min",
         true,
         "Sleep Timer",
         "30 minutes",
         "2 hours",
         "When the focus timer ends",
         "Off"},
        {"en",
         {Phase::Fading, 0},
         "Fading out",
         true,
         "Sleep Timer",
         "30 minutes",
         "2 hours",
         "When the focus timer ends",
         "Off"},
        {"en",
         {Phase::Off, 0},
         "No sleep timer set",
         false,
         "Sleep Timer",
         "30 minutes",
         "2 hours",
         "When the focus timer ends",
         "Off"},
        {"ko",
         {Phase::Running, 1},
         "1분 뒤 소리가 멈춥니다",
         true,
         "취침 타이머",
         "30분",
         "2시간",
         "집중 타이머가 끝날 때",
         "끄기"},
        {"ko",
         {Phase::Fading, 0},
         "서서히 줄어드는 중",
         true,
         "취침 타이머",
         "30분",
         "2시간",
         "집중 타이머가 끝날 때",
         "끄기"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The language is set before the status so that the status is rendered in it. All cases
        // share one state, so each also has to overwrite what the one before it left.
        sync_language_tray(registry, c.lang);
        apply_sleep_status(*state, c.status);
        EXPECT_EQ(fake(state->sleep_status).label, c.line);
        EXPECT_EQ(fake(state->sleep_off).enabled, c.off_offered);
        EXPECT_EQ(fake(state->sleep_menu).label, c.menu);
        // The choices count from 0 without separators: 0 to 4 are 15, 30, 45, 60 and 90 minutes, 5
        // is 2 hours and 6 is the end of the focus timer.
        EXPECT_EQ(fake(state->sleep_choices[1]).label, c.thirty);
        EXPECT_EQ(fake(state->sleep_choices[5]).label, c.two_hours);
        EXPECT_EQ(fake(state->sleep_choices[6]).label, c.focus_end);
        EXPECT_EQ(fake(state->sleep_off).label, c.off);
    }

    // A language switch renders the status the page last sent in the new language.
    apply_sleep_status(*state, {Phase::Running, 45});
    // The last case left the tray in Korean, so this is a real switch. No status is passed, so the
    // 45 minutes can only come from the state.
    sync_language_tray(registry, "en");
    EXPECT_EQ(fake(state->sleep_status).label, "Sounds stop in 45 min");
}

TEST_F(TrayFixture, GetCurrentLangDefaultsToEnglishWithoutState) {
    // A separate registry is needed because the fixture's own already holds a state.
    deskview::StateRegistry empty;
    EXPECT_EQ(get_current_lang(empty), "en");
    state->set_lang("ko");
    EXPECT_EQ(get_current_lang(registry), "ko");
}

TEST_F(TrayFixture, SyncLanguageChecksEntriesAndRendersShellTexts) {
    struct Case {
        std::string lang;
        bool korean_checked, english_checked;
        std::string version, status;
    };
    // The status text comes from the update state the fixture started with. An unknown language
    // such as "fr" is held as given, ticks neither entry and shows the English texts.
    for (const Case& c : {Case{"ko", true, false, "버전 0.4.5", "✓ 최신 버전"},
                          Case{"en", false, true, "Version 0.4.5", "✓ Up to date"},
                          Case{"fr", false, false, "Version 0.4.5", "✓ Up to date"}}) {
        sync_language_tray(registry, c.lang);
        EXPECT_EQ(state->lang(), c.lang);
        EXPECT_EQ(fake(state->korean).checked, c.korean_checked) << c.lang;
        EXPECT_EQ(fake(state->english).checked, c.english_checked) << c.lang;
        EXPECT_EQ(fake(state->version_item).label, c.version) << c.lang;
        EXPECT_EQ(fake(state->update_status).label, c.status) << c.lang;
    }
}

TEST_F(TrayFixture, UpdateTrayMenuRelabelsOnlyForTheHeldLanguage) {
    // The labels are given by position, and Settings comes before Start at Login here, unlike in
    // the menu.
    const TrayLabels korean{"창 보기",        "집중 기록", "사운드 조합", "설정...",
                            "로그인 시 시작", "언어",      "종료"};
    // Without this the Korean labels would be dropped, just as the English ones are further down.
    sync_language_tray(registry, "ko");
    update_tray_menu(*state, korean, "ko");
    EXPECT_EQ(fake(state->show_window).label, "창 보기");
    EXPECT_EQ(fake(state->session_history).label, "집중 기록");
    EXPECT_EQ(fake(state->sound_mixer).label, "사운드 조합");
    EXPECT_EQ(fake(state->settings).label, "설정...");
    EXPECT_EQ(fake(state->start_at_login).label, "로그인 시 시작");
    EXPECT_EQ(fake(state->language).label, "언어");
    EXPECT_EQ(fake(state->quit).label, "종료");

    // "Focus History" differs from the built-in "Session History", so neither English text could
    // pass for the label that must stay.
    const TrayLabels english{"Show Window",    "Focus History", "Sound Mixer", "Settings...",
                             "Start at Login", "Language",      "Quit"};
    update_tray_menu(*state, english, "en");  // stale: the tray holds "ko"
    EXPECT_EQ(fake(state->session_history).label, "집중 기록");
}

TEST_F(TrayFixture, ShortcutDisplayUsesBuiltInLabelAndShortAcceleratorForm) {
    update_shortcut_display(*state, "CommandOrControl+Shift+P");
    // Only the shortcut was passed, yet the label is set as well: it was empty before the call and
    // comes from the shell's own texts.
    EXPECT_EQ(fake(state->show_window).label, "Show Window");
    EXPECT_EQ(fake(state->show_window).accelerator, "CmdOrCtrl+Shift+P");

    state->set_lang("ko");
    // The long name stands twice, so shortening only its first occurrence would fail here.
    update_shortcut_display(*state, "CommandOrControl+Alt+CommandOrControl");
    EXPECT_EQ(fake(state->show_window).label, "창 보기");
    EXPECT_EQ(fake(state->show_window).accelerator, "CmdOrCtrl+Alt+CmdOrCtrl");
}

// Refused calls must leave the items as they were, so the state is compared after the whole
// series. Two good calls follow, to show that the commands are registered and work.
TEST_F(TrayFixture, CommandsRejectMissingOrMistypedArgumentsBeforeChangingAnything) {
    deskview::CommandRouter router;
    register_tray_commands(router, registry);
    // Gives the later checks a known start: the language "en" and a sleep line that reads "No
    // sleep timer set".
    sync_language_tray(registry, "en");
    const deskview::Json labels = {
        {"show_window", "A"},    {"session_history", "B"}, {"sound_mixer", "C"}, {"settings", "D"},
        {"start_at_login", "E"}, {"language", "F"},        {"quit", "G"}};
    struct Case {
        std::string command;
        deskview::Json args;
        bool accepted;
    };
    // The same labels with a number where a string belongs, so a single bad value must be enough
    // for a refusal.
    deskview::Json bad_labels = labels;
    bad_labels["quit"] = 7;
    // In turn: no language, a label that is not a string, a language that is not a string, a
    // shortcut call with nothing but "shortcut", an unknown phase, and minutes that are negative,
    // fractional or missing.
    for (const Case& c :
         {Case{"update_tray_menu", {{"labels", labels}}, false},
          Case{"update_tray_menu", {{"labels", bad_labels}, {"lang", "en"}}, false},
          Case{"sync_language_tray", {{"lang", 1}}, false},
          Case{"update_shortcut_display", {{"shortcut", "Ctrl+P"}}, false},
          Case{"update_sleep_status", {{"phase", "asleep"}, {"minutes", 3}}, false},
          Case{"update_sleep_status", {{"phase", "running"}, {"minutes", -1}}, false},
          Case{"update_sleep_status", {{"phase", "running"}, {"minutes", 2.5}}, false},
          Case{"update_sleep_status", {{"phase", "running"}}, false}}) {
        // The check on the result sits inside the callback and would pass unnoticed if the
        // callback never ran. The flag rules that out, and since it is read straight after
        // dispatch, the answer has to come before dispatch returns.
        bool answered = false;
        router.dispatch(c.command, c.args, "main",
                        [&](const deskview::Result<deskview::Json>& result) {
                            answered = true;
                            EXPECT_EQ(result.ok(), c.accepted) << c.command << " " << c.args.dump();
                        });
        EXPECT_TRUE(answered);
    }
    EXPECT_EQ(state->lang(), "en");
    // Still empty, as no set of labels has been accepted so far.
    EXPECT_EQ(fake(state->quit).label, "");
    EXPECT_EQ(fake(state->sleep_status).label, "No sleep timer set");

    router.dispatch(
        "update_sleep_status", {{"phase", "running"}, {"minutes", 30}}, "main",
        [](const deskview::Result<deskview::Json>& result) { EXPECT_TRUE(result.ok()); });
    EXPECT_EQ(fake(state->sleep_status).label, "Sounds stop in 30 min");

    // Sent in the name of "dialog-1" instead of "main", and accepted all the same.
    router.dispatch(
        "update_tray_menu", {{"labels", labels}, {"lang", "en"}}, "dialog-1",
        [](const deskview::Result<deskview::Json>& result) { EXPECT_TRUE(result.ok()); });
    EXPECT_EQ(fake(state->quit).label, "G");
}

TEST(UpdateTexts, EveryStateInBothLanguages) {
    struct Case {
        UpdateState state;
        bool korean;
        std::string status;
        // Empty while downloading, which means that the item keeps the label it has.
        std::optional<std::string> action;
        // Empty while checking and when an update is available: these texts leave open whether the
        // item is enabled.
        std::optional<bool> enabled;
    };
    // The version appears in the texts only for an available update; for an up-to-date app it is
    // held but not shown. At 100% the state is still a download, so the action stays disabled.
    const std::vector<Case> cases = {
        {UpdateChecking{}, false, "… Checking for updates", "Check for Updates", std::nullopt},
        {UpdateChecking{}, true, "… 업데이트 확인 중", "업데이트 확인", std::nullopt},
        {UpdateAvailable{"2.0.0"}, false, "⬆ Update available: v2.0.0", "Install update (v2.0.0)",
         std::nullopt},
        {UpdateAvailable{"2.0.0"}, true, "⬆ 업데이트 가능: v2.0.0", "업데이트 설치 (v2.0.0)",
         std::nullopt},
        {UpdateDownloading{7}, false, "⬇ Downloading: 7%", std::nullopt, false},
        {UpdateDownloading{100}, true, "⬇ 다운로드 중: 100%", std::nullopt, false},
        {UpdateUpToDate{"0.4.5"}, false, "✓ Up to date", "Check for Updates", true},
        {UpdateUpToDate{"0.4.5"}, true, "✓ 최신 버전", "업데이트 확인", true},
        {UpdateFailed{}, false, "⚠ Update check failed", "Retry update check", true},
        {UpdateFailed{}, true, "⚠ 업데이트 확인 실패", "업데이트 다시 확인", true},
        {UpdatesOff{}, false, "This build does not update itself", "Check for Updates", true},
        {UpdatesOff{}, true, "이 빌드는 스스로 업데이트하지 않습니다", "업데이트 확인", true},
    };
    for (const Case& c : cases) {
        UpdateTexts texts = update_texts(c.state, c.korean);
        EXPECT_EQ(texts.status, c.status);
        EXPECT_EQ(texts.action, c.action) << c.status;
        EXPECT_EQ(texts.action_enabled, c.enabled) << c.status;
    }
}

// Covers a language change that arrives between two label writes, which would otherwise leave the
// two items in different languages.
TEST(ApplyUpdateState, RendersAgainWhenTheLanguageChangesMidway) {
    deskview::StateRegistry registry;
    auto state = std::make_shared<TrayMenuState>("0.4.5", UpdateUpToDate{"0.4.5"});
    auto status = std::make_shared<FakeMenuItem>("status");
    auto action = std::make_shared<FakeMenuItem>("action");
    // These two are assigned directly instead of through attach_items, which expects the full list
    // of handles.
    state->update_status = status;
    state->check_for_updates = action;
    registry.manage(state);

    // The first render switches the tray language, as a concurrent sync would.
    bool switched = false;
    // The hook runs when the status item gets a label, so the switch happens inside
    // apply_update_state. The flag limits it to the first label.
    status->on_label = [&](const std::string&) {
        if (!switched) state->set_lang("ko");
        switched = true;
    };
    apply_update_state(registry, UpdateAvailable{"2.0.0"});
    // This label was first written in English, before the switch. It is Korean only because the
    // language is looked at again after rendering and the texts are written a second time.
    EXPECT_EQ(status->label, "⬆ 업데이트 가능: v2.0.0");
    EXPECT_EQ(action->label, "업데이트 설치 (v2.0.0)");
    EXPECT_TRUE(std::holds_alternative<UpdateAvailable>(state->update_state()));
}

TEST(ApplyUpdateState, DownloadingKeepsTheActionLabelAndDisablesIt) {
    deskview::StateRegistry registry;
    auto state = std::make_shared<TrayMenuState>("0.4.5", UpdateUpToDate{"0.4.5"});
    auto status = std::make_shared<FakeMenuItem>("status");
    auto action = std::make_shared<FakeMenuItem>("action");
    state->update_status = status;
    state->check_for_updates = action;
    registry.manage(state);

    // Gives the action a label worth keeping; without this step it would still be empty and the
    // check below would prove nothing.
    apply_update_state(registry, UpdateAvailable{"2.0.0"});
    apply_update_state(registry, UpdateDownloading{28});
    EXPECT_EQ(status->label, "⬇ Downloading: 28%");
    // The texts for a download have no action label, so the one from the available update stays in
    // place.
    EXPECT_EQ(action->label, "Install update (v2.0.0)");
    // Disabled during the download, so that the label still shown cannot be chosen again.
    EXPECT_FALSE(action->enabled);
}

TEST(ApplyUpdateState, DoesNothingBeforeTheTrayExists) {
    deskview::StateRegistry registry;
    apply_update_state(registry, UpdateFailed{});  // must not crash
    // The call must not have registered a state of its own either.
    EXPECT_EQ(registry.try_get<TrayMenuState>(), nullptr);
}

}  // namespace
}  // namespace murmel
