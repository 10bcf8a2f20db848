// What happens when a tray menu item is chosen.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "app.hpp"
#include "app_dialog.hpp"

namespace murmel {

class TrayMenuState;

// The ids the dispatcher answers, captured when the menu is built.
struct MenuIds {
    std::string check_for_updates, start_at_login, quit, show_window, session_history, sound_mixer,
        settings, lang_ko, lang_en, sleep_off;
    std::array<std::string, 7> sleep_choices;
};

// Sent to the main page for a Sleep Timer choice: the minutes, "focus-end", or 0 for Off.
inline constexpr char kTraySleepEvent[] = "tray-sleep";

// What the Sleep Timer item with that id asks the page for; nullopt for any other item.
std::optional<deskview::Json> sleep_request(const MenuIds& ids, const std::string& id);

MenuIds capture_menu_ids(const TrayMenuState& state);

// The launch-at-login result dialog in the tray language.
enum class AutostartOutcome { Enabled, Disabled, EnableFailed, DisableFailed };
DialogContent autostart_dialog(AutostartOutcome outcome, const std::string& error, bool korean);

// Shows the floating bar and gives it the focus (Show Window, a later start of the app).
void present_main_window(deskview::App& app);
// Hides the bar when it shows, else presents it (the tray's Show Window).
void show_or_hide_main_window(deskview::App& app);

// Handles one chosen item on the main thread.
void dispatch_menu_event(deskview::App& app, const MenuIds& ids, const std::string& id);

}  // namespace murmel
