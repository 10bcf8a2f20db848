// The tray menu, its managed state, the update state it shows and the commands that keep it in
// the interface language.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "command_router.hpp"
#include "managed_state.hpp"
#include "tray.hpp"
#include "update_state.hpp"

namespace murmel {

struct TrayLabels {
    std::string show_window;
    std::string session_history;
    std::string sound_mixer;
    std::string settings;
    std::string start_at_login;
    std::string language;
    std::string quit;
};

// Ids of the two language entries; every other item gets a generated id.
inline constexpr char kLangKoId[] = "lang_ko";
inline constexpr char kLangEnId[] = "lang_en";

using ItemHandle = std::shared_ptr<deskview::MenuItem>;

// The Sleep Timer submenu's choices in menu order, in minutes; 0 is "when the focus timer ends".
inline constexpr std::array<int, 7> kSleepChoiceMinutes = {15, 30, 45, 60, 90, 120, 0};

// The items of the tray menu, separators not counted.
inline constexpr std::size_t kTrayItemCount = 15 + kSleepChoiceMinutes.size();

// What the main page says of its sleep timer.
struct SleepStatus {
    enum class Phase { Off, Running, Fading };
    Phase phase = Phase::Off;
    int minutes = 0;  // left, rounded up, while it runs
};

class TrayMenuState {
  public:
    TrayMenuState(std::string version_text, UpdateState initial_update_state);

    const std::string version;
    ItemHandle korean, english, language;
    ItemHandle show_window, session_history, sound_mixer, settings;
    ItemHandle sleep_menu, sleep_status, sleep_off;
    std::array<ItemHandle, kSleepChoiceMinutes.size()> sleep_choices;
    ItemHandle start_at_login;
    ItemHandle check_for_updates, update_status, version_item;
    ItemHandle quit;

    std::string lang() const;
    void set_lang(std::string lang);
    UpdateState update_state() const;
    void set_update_state(UpdateState state);
    SleepStatus sleep() const;
    void set_sleep(SleepStatus status);

  private:
    mutable std::mutex lang_mutex_;
    std::string lang_ = "en";
    mutable std::mutex update_mutex_;
    UpdateState update_state_;
    mutable std::mutex sleep_mutex_;
    SleepStatus sleep_;
};

// The menu of the tray, top to bottom, with its starting labels.
std::vector<deskview::MenuItemSpec> tray_menu_spec(const std::string& version_label,
                                                   bool start_at_login_checked);

// Picks the item handles out of a built tray, by position in the menu.
void attach_items(TrayMenuState& state, const std::vector<ItemHandle>& items);

// "Version 0.4.5", or "버전 0.4.5" for Korean.
std::string version_label(const std::string& lang, const std::string& version);

// What the Update status and Check for Updates items show for a state.
struct UpdateTexts {
    std::string status;
    std::optional<std::string> action;   // nullopt: the action label stays as it is
    std::optional<bool> action_enabled;  // nullopt: unchanged
};

UpdateTexts update_texts(const UpdateState& state, bool korean);

// The label of a sleep choice ("30 minutes", "2 hours", "When the focus timer ends").
std::string sleep_choice_label(int minutes, bool korean);
// The greyed status line of the Sleep Timer submenu.
std::string sleep_status_text(const SleepStatus& status, bool korean);

// Stores the status and renders the Sleep Timer submenu in the tray language: its labels, the
// status line, and Off offered only while a sleep timer runs.
void apply_sleep_status(TrayMenuState& state, SleepStatus status);

// Stores the state in TrayMenuState and renders it; does nothing before TrayMenuState exists.
// A language change during rendering is caught by rendering again in the new language.
void apply_update_state(const deskview::StateRegistry& registry, UpdateState state);

// A copy of the tray language; "en" before TrayMenuState exists.
std::string get_current_lang(const deskview::StateRegistry& registry);

// The command behaviour, on a state whose items are attached.
void sync_language_tray(const deskview::StateRegistry& registry, const std::string& lang);
void update_tray_menu(TrayMenuState& state, const TrayLabels& labels, const std::string& lang);
void update_shortcut_display(TrayMenuState& state, const std::string& shortcut);

// Registers sync_language_tray, update_tray_menu, update_shortcut_display and
// update_sleep_status.
void register_tray_commands(deskview::CommandRouter& router,
                            const deskview::StateRegistry& registry);

}  // namespace murmel
