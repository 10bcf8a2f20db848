// Per-user folders of the XDG base directory rules.
#pragma once

#include <filesystem>

#include "result.hpp"

namespace deskview {

// $XDG_DATA_HOME, $XDG_STATE_HOME, $XDG_CONFIG_HOME; a relative or empty value falls back to
// ~/.local/share, ~/.local/state and ~/.config.
std::filesystem::path xdg_data_home();
std::filesystem::path xdg_state_home();
std::filesystem::path xdg_config_home();

// Creates folder and every missing parent with mode 0700, as the XDG rules ask for folders an
// application creates for its own data.
Result<void> create_private_folder(const std::filesystem::path& folder);

}  // namespace deskview
