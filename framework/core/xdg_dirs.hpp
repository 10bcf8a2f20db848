// Per-user folders of the XDG base directory rules.
#pragma once

#include <filesystem>

namespace deskview {

// $XDG_DATA_HOME, $XDG_STATE_HOME, $XDG_CONFIG_HOME; a relative or empty value falls back to
// ~/.local/share, ~/.local/state and ~/.config.
std::filesystem::path xdg_data_home();
std::filesystem::path xdg_state_home();
std::filesystem::path xdg_config_home();

}  // namespace deskview
