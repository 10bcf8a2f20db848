#include "updater.hpp"

#include <gtest/gtest.h>

#include "fake_menu_item.hpp"
#include "tray_menu.hpp"

namespace murmel {
namespace {

using testing::FakeMenuItem;

TEST(UpdateTexts, EveryStateInBothLanguages) {
    struct Case {
        UpdateState state;
        bool korean;
        std::string status;
        std::optional<std::string> action;
        std::optional<bool> enabled;
    };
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
    };
    for (const Case& c : cases) {
        UpdateTexts texts = update_texts(c.state, c.korean);
        EXPECT_EQ(texts.status, c.status);
        EXPECT_EQ(texts.action, c.action) << c.status;
        EXPECT_EQ(texts.action_enabled, c.enabled) << c.status;
    }
}

TEST(ApplyUpdateState, RendersAgainWhenTheLanguageChangesMidway) {
    deskview::StateRegistry registry;
    auto state = std::make_shared<TrayMenuState>("0.4.5", UpdateUpToDate{"0.4.5"});
    auto status = std::make_shared<FakeMenuItem>("status");
    auto action = std::make_shared<FakeMenuItem>("action");
    state->update_status = status;
    state->check_for_updates = action;
    registry.manage(state);

    // The first render switches the tray language, as a concurrent sync would.
    bool switched = false;
    status->on_label = [&](const std::string&) {
        if (!switched) state->set_lang("ko");
        switched = true;
    };
    apply_update_state(registry, UpdateAvailable{"2.0.0"});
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

    apply_update_state(registry, UpdateAvailable{"2.0.0"});
    apply_update_state(registry, UpdateDownloading{28});
    EXPECT_EQ(status->label, "⬇ Downloading: 28%");
    EXPECT_EQ(action->label, "Install update (v2.0.0)");
    EXPECT_FALSE(action->enabled);
}

TEST(ApplyUpdateState, DoesNothingBeforeTheTrayExists) {
    deskview::StateRegistry registry;
    apply_update_state(registry, UpdateFailed{});  // must not crash
    EXPECT_EQ(registry.try_get<TrayMenuState>(), nullptr);
}

}  // namespace
}  // namespace murmel
