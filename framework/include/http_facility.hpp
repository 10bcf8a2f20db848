// The HTTP client facility.
#pragma once

#include "../core/command_router.hpp"
#include "../core/result.hpp"

namespace deskview {

class App;

// http|fetch with an empty scope: every request is refused.
Result<Operations> install_http(App& app);

}  // namespace deskview
