// The tray menu for desktops without a tray host: the main page draws its items in the bar
// and runs them through the tray's own dispatch.
#pragma once

#include <string>

#include "app.hpp"
#include "json.hpp"
#include "tray.hpp"

namespace murmel {

class TrayMenuState;

// Told to every page when a panel starts or stops showing the tray icon.
inline constexpr char kTrayAvailabilityEvent[] = "tray-availability-changed";

// The tray the startup routine built, for the commands that ask about it.
struct ShellTray {
    deskview::Tray* tray = nullptr;
};

// The tray menu without Show Window, as the page draws it: entries with `kind` "item",
// "check", "submenu" (with `items`) or "separator", and the `id`, `label`, `enabled` and
// `checked` the tray shows now, and the `accelerator` beside an item that has one.
deskview::Json fallback_menu(const TrayMenuState& state);

// Whether the fallback menu offers the item with that id (Show Window and disabled items are
// not offered).
bool is_fallback_item(const TrayMenuState& state, const std::string& id);

// Logs why the icon cannot be seen, keeps the main bar shown meanwhile and tells the pages.
void report_tray_availability(deskview::App& app, bool available, const std::string& reason);

// Registers tray_availability, fallback_menu_items and run_tray_item.
void register_fallback_commands(deskview::App& app);

}  // namespace murmel
