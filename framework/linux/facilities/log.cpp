// The log facility: the process-wide log in the state folder, and log|log for pages.
#include "../../core/xdg_dirs.hpp"
#include "app.hpp"
#include "log_facility.hpp"

namespace deskview {

// Only fills in the settings and opens nothing. With the identifier "org.example.app" the folder
// becomes org.example.app/logs under the XDG state home, so applications with different
// identifiers keep separate logs.
LogSettings app_log_settings(const AppConfig& config, LogLevel min_level,
                             std::size_t max_file_bytes) {
    LogSettings settings;
    settings.folder = xdg_state_home() / config.identifier / "logs";
    settings.file_stem = config.product_name;
    settings.max_file_bytes = max_file_bytes;
    settings.min_level = min_level;
    return settings;
}

Result<Operations> install_log_facility(App& app) {
    const OperationsRecorder recorder(app.commands());
    app.commands().add_facility("log|log",
                                {{"level", ArgType::String},
                                 {"message", ArgType::String},
                                 {"source", ArgType::String, false}},
                                [](const Invocation& call) -> Result<Json> {
                                    const auto level_name = call.args["level"].get<std::string>();
                                    LogLevel level{};
                                    // An unknown level is refused before anything is logged, so
                                    // the page gets an error instead of a line at a guessed level.
                                    if (!parse_log_level(level_name, level)) {
                                        return make_error("log|log: unknown level " + level_name);
                                    }
                                    // source is the one optional argument, hence the contains
                                    // check before reading it. Without it the line is attributed
                                    // to the calling window: a window labelled "main" logs as
                                    // "webview:main".
                                    const std::string source =
                                        call.args.contains("source")
                                            ? call.args["source"].get<std::string>()
                                            : "webview:" + call.window_label;
                                    log(level, source, call.args["message"].get<std::string>());
                                    // Success carries no data, so the page receives a JSON null.
                                    return Json(nullptr);
                                });
    return recorder.added();
}

}  // namespace deskview
