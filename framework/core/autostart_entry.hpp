// The XDG autostart entry that starts the application at login.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace deskview {

// The .desktop text for an application named name whose executable is exec (no arguments),
// shown with the theme icon named icon (none when empty), as its desktop entry shows it.
std::string autostart_entry_text(std::string_view name, const std::filesystem::path& exec,
                                 std::string_view icon = {});

// Quotes one Exec argument following the desktop entry rules.
std::string quote_exec_argument(std::string_view argument);

// $XDG_CONFIG_HOME/autostart/<identifier>.desktop (with ~/.config as the default folder).
std::filesystem::path autostart_entry_path(std::string_view identifier);

}  // namespace deskview
