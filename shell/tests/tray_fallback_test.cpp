/*
 * Checks a second form of the tray menu, given as Json entries without Show Window, and the rule
 * for which item ids may be chosen from it. The fixture builds fake items from the real menu spec
 * and attaches them to a TrayMenuState. Changes of language, labels and sleep status then go
 * through the same functions the tray uses, and both fallback functions read the items as they
 * stand at the time of the call.
 */
#include "tray_fallback.hpp"

#include <gtest/gtest.h>

#include "fake_menu_item.hpp"
#include "tray_menu.hpp"

namespace murmel {
namespace {

using deskview::Json;
using testing::FakeMenuItem;

struct FallbackMenuTest : ::testing::Test {
    void SetUp() override {
        state = std::make_shared<TrayMenuState>("0.4.5", UpdateUpToDate{"0.4.5"});
        std::vector<ItemHandle> handles;
        // The version text and the unticked Start at Login entry come from these two arguments.
        for (const auto& spec : tray_menu_spec("Version 0.4.5", false)) add(spec, handles);
        // All handles must be collected before this call, because each one gets its role from its
        // place in the list.
        attach_items(*state, handles);
        registry.manage(state);
    }

    // Fake items that start as the real menu does.
    void add(const deskview::MenuItemSpec& spec, std::vector<ItemHandle>& handles) {
        // A separator has no item behind it. A handle for one would shift the place of each item
        // after it.
        if (spec.kind == deskview::MenuItemSpec::Kind::Separator) return;
        // An item without an id in the spec gets its label as id, so the tests can still look it
        // up.
        auto item = std::make_shared<FakeMenuItem>(spec.id.empty() ? spec.label : spec.id);
        item->label = spec.label;
        item->enabled = spec.enabled;
        item->checked = spec.checked;
        item->accelerator = spec.accelerator;
        // The parent goes in before its children, depth first, which is the order attach_items
        // expects.
        handles.push_back(item);
        for (const auto& child : spec.children) add(child, handles);
    }

    // "label" per entry, "-" for separators, "[x]" / "[ ]" before check items, "(off)" after
    // disabled ones, submenus as "label>" followed by their entries.
    static std::vector<std::string> outline(const Json& entries) {
        std::vector<std::string> lines;
        for (const Json& entry : entries) {
            const std::string kind = entry["kind"];
            // Separators are dealt with first because label and enabled are read from the other
            // entries without a check.
            if (kind == "separator") {
                lines.emplace_back("-");
                continue;
            }
            std::string line;
            if (kind == "check") line = entry["checked"].get<bool>() ? "[x] " : "[ ] ";
            line += entry["label"].get<std::string>();
            if (!entry["enabled"].get<bool>()) line += " (off)";
            if (entry.contains("accelerator"))
                line += " " + entry["accelerator"].get<std::string>();
            if (kind == "submenu") line += ">";
            lines.push_back(line);
            // Each level of recursion adds two spaces, so an entry's depth shows in the outline.
            if (kind == "submenu") {
                for (const std::string& child : outline(entry["items"]))
                    lines.push_back("  " + child);
            }
        }
        return lines;
    }

    // sync_language_tray finds the state through the registry; the other calls take the state
    // itself.
    deskview::StateRegistry registry;
    std::shared_ptr<TrayMenuState> state;
};

// The full outline is compared once in its starting state. After the changes only the lines that
// show them are checked, by their index in that same outline, so a new menu entry moves those
// numbers too.
TEST_F(FallbackMenuTest, HoldsTheTrayMenuWithoutShowWindowAsTheTrayShowsItNow) {
    EXPECT_EQ(outline(fallback_menu(*state)),
              (std::vector<std::string>{"Session History",
                                        "Sound Mixer",
                                        "Sleep Timer>",
                                        "  No sleep timer set (off)",
                                        "  -",
                                        "  15 minutes",
                                        "  30 minutes",
                                        "  45 minutes",
                                        "  60 minutes",
                                        "  90 minutes",
                                        "  2 hours",
                                        "  When the focus timer ends",
                                        "  -",
                                        "  Off (off)",
                                        "-",
                                        "[ ] Start at Login",
                                        "Language>",
                                        "  [ ] 한국어",
                                        "  [ ] English",
                                        "-",
                                        "Update status (off)",
                                        "Version 0.4.5 (off)",
                                        "Check for Updates",
                                        "-",
                                        "Settings... CmdOrCtrl+Comma",
                                        "Quit"}));

    // The language has to change first: update_tray_menu drops labels for a language the tray does
    // not hold.
    sync_language_tray(registry, "ko");
    update_tray_menu(
        *state,
        {"창 보기", "집중 기록", "사운드 조합", "설정...", "로그인 시 시작", "언어", "종료"}, "ko");
    state->start_at_login->set_checked(true);
    apply_sleep_status(*state, {SleepStatus::Phase::Running, 12});
    const auto korean = outline(fallback_menu(*state));
    EXPECT_EQ(korean[0], "집중 기록");
    EXPECT_EQ(korean[2], "취침 타이머>");
    EXPECT_EQ(korean[3], "  12분 뒤 소리가 멈춥니다 (off)");
    EXPECT_EQ(korean[6], "  30분");
    EXPECT_EQ(korean[13], "  끄기");
    EXPECT_EQ(korean[15], "[x] 로그인 시 시작");
    EXPECT_EQ(korean[16], "언어>");
    EXPECT_EQ(korean[17], "  [x] 한국어");
    EXPECT_EQ(korean[18], "  [ ] English");
    EXPECT_EQ(korean[21], "버전 0.4.5 (off)");
    EXPECT_EQ(korean.back(), "종료");
}

// An item is offered when it is both enabled and part of the menu. Show Window fails the second
// condition, the status lines and the submenu titles are turned down too, and an unknown or empty
// id gives false.
TEST_F(FallbackMenuTest, OffersOnlyTheEnabledItemsItShows) {
    // Ids are taken from the attached items where possible, because the fakes may use a label as
    // id.
    const struct {
        std::string id;
        bool offered;
    } cases[] = {
        {state->session_history->id(), true},
        {state->quit->id(), true},
        {kLangKoId, true},
        {kLangEnId, true},
        {state->start_at_login->id(), true},
        {state->sleep_choices[0]->id(), true},
        {state->sleep_choices[6]->id(), true},
        {state->sleep_status->id(), false},  // the status line only tells
        {state->sleep_off->id(), false},     // no sleep timer runs
        {state->sleep_menu->id(), false},
        {state->check_for_updates->id(), true},
        {state->show_window->id(), false},    // the bar is already shown
        {state->update_status->id(), false},  // greyed out
        {state->version_item->id(), false},
        {state->language->id(), false},  // a submenu does nothing itself
        {"no-such-item", false},
        {"", false},
    };
    for (const auto& [id, offered] : cases) {
        EXPECT_EQ(is_fallback_item(*state, id), offered) << id;
    }
    // The answer follows the item's present state, so an id that was offered a moment ago can be
    // turned down.
    state->check_for_updates->set_enabled(false);  // as while an update downloads
    EXPECT_FALSE(is_fallback_item(*state, state->check_for_updates->id()));
    // Fading still counts as a running timer even with 0 minutes left: Off becomes enabled and is
    // now offered, where the table above has it refused.
    apply_sleep_status(*state, {SleepStatus::Phase::Fading, 0});
    EXPECT_TRUE(is_fallback_item(*state, state->sleep_off->id()));
}

}  // namespace
}  // namespace murmel
