// The key-value store facility.
#pragma once

#include "../core/command_router.hpp"
#include "../core/result.hpp"

namespace deskview {

class App;

// Key-value stores in $XDG_DATA_HOME/<identifier>/ (store|load, get, set, has, delete, clear,
// reset, keys, values, entries, length, reload, save, append). Stores are saved at exit.
Result<Operations> install_store(App& app);

}  // namespace deskview
