// System-wide shortcuts.
#pragma once

#include "../core/command_router.hpp"
#include "../core/result.hpp"

namespace deskview {

class App;

// shortcut|register, unregister, unregister_all, is_registered, session_type. A fired shortcut
// is delivered to the page that registered it; a held key fires once.
Result<Operations> install_shortcuts(App& app);

}  // namespace deskview
