// The opener: URLs and files handed to the desktop.
#pragma once

#include <functional>
#include <string>

#include "../core/command_router.hpp"
#include "../core/result.hpp"

namespace deskview {

class App;

// Hands a URI to the desktop's default handler for its scheme (no shell involved).
using UriLauncher = std::function<Result<void>(const std::string& uri)>;
Result<void> launch_default_for_uri(const std::string& uri);

// opener|open_url within the configured scope, opener|reveal_item for absolute paths. Links a
// page opens in a new window go through the same scope. Tests give another launcher to watch
// what would be opened.
Result<Operations> install_opener(App& app, const UriLauncher& launch = launch_default_for_uri);

}  // namespace deskview
