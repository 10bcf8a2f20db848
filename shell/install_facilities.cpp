#include "install_facilities.hpp"

#include <functional>
#include <utility>

#include "facilities.hpp"
#include "log.hpp"

namespace murmel {

deskview::Result<FacilityOperations> install_facilities(deskview::App& app) {
    // Without its file the log still reaches standard output; losing the file is no reason
    // to stop the app.
    if (auto file = deskview::install_log(
            deskview::app_log_settings(app.config(), deskview::LogLevel::Info, kLogFileCap));
        !file) {
        deskview::log(deskview::LogLevel::Warn, "murmel::startup",
                      "the log file is unavailable: " + file.error().message);
    }
    FacilityOperations operations;
    // What App::create registered: the app|, event| and window| operations.
    operations.builtin = app.commands().operations();
    using Install = std::function<deskview::Result<deskview::Operations>(deskview::App&)>;
    const std::pair<deskview::Operations FacilityOperations::*, Install> installs[] = {
        {&FacilityOperations::log, deskview::install_log_facility},
        {&FacilityOperations::store, deskview::install_store},
        {&FacilityOperations::autostart, deskview::install_autostart},
        {&FacilityOperations::opener, [](deskview::App& a) { return deskview::install_opener(a); }},
        {&FacilityOperations::shortcuts, deskview::install_shortcuts},
        {&FacilityOperations::http, deskview::install_http},
        {&FacilityOperations::mixer, [](deskview::App& a) { return deskview::install_mixer(a); }},
        {&FacilityOperations::notifications, deskview::install_notifications},
        {&FacilityOperations::power, deskview::install_power},
    };
    for (const auto& [field, install] : installs) {
        auto registered = install(app);
        if (!registered) return registered.error();
        operations.*field = std::move(*registered);
    }
    app.commands().set_permissions(deskview::Permissions(capabilities(operations)));
    return operations;
}

}  // namespace murmel
