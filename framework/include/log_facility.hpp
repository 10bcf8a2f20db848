// The log facility: the application's log file and log|log for pages.
#pragma once

#include <cstddef>

#include "../core/command_router.hpp"
#include "../core/log.hpp"
#include "../core/result.hpp"

namespace deskview {

class App;
struct AppConfig;

// The settings of the application's log: $XDG_STATE_HOME/<identifier>/logs/<product>.log.
// install_log (core/log.hpp) opens it, also for a start that ends before the app exists.
LogSettings app_log_settings(const AppConfig& config, LogLevel min_level,
                             std::size_t max_file_bytes);

// log|log: pages write to the process-wide log, wherever it goes (its file, or only standard
// output when the file is unavailable).
Result<Operations> install_log_facility(App& app);

}  // namespace deskview
