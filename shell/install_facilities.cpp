/*
 * Starts the log, then installs the app's facilities one after another and collects the operations
 * each one registers. The permissions come last because they are computed from the whole
 * collection; set earlier, they would miss what was registered afterwards. The first facility that
 * fails ends the setup with its error, and those installed before it are not undone here.
 */
#include "install_facilities.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>

#include "executable.hpp"
#include "facilities.hpp"
#include "log.hpp"
#include "remote_dispatch.hpp"
#include "shell_texts.hpp"
#include "tray_menu.hpp"

namespace murmel {

namespace {

// The installed icon beside the installed executable (<prefix>/bin and <prefix>/share), as a
// file URL; empty when there is none (a build tree).
std::string installed_icon_url(const std::string& identifier) {
    const auto& executable = deskview::installed_executable();
    if (executable.empty()) return {};
    // Two steps up from the executable is the prefix: /usr/bin/murmel leads to
    // /usr/share/icons/hicolor/256x256/apps.
    const auto icon = executable.parent_path().parent_path() / "share/icons/hicolor/256x256/apps" /
                      (identifier + ".png");
    // With an error code the test does not throw; a path that cannot be examined counts as no
    // icon.
    std::error_code error;
    if (!std::filesystem::is_regular_file(icon, error)) return {};
    return "file://" + icon.string();
}

// The own sounds' file chooser in the tray's language, as the shell's dialogs are.
std::function<deskview::ChooserTexts()> chooser_texts(deskview::App& app) {
    // The language is read each time the texts are asked for, so a change made while the app runs
    // shows in the next chooser.
    return [&app] {
        const bool korean = get_current_lang(app.state()) == "ko";
        return deskview::ChooserTexts{
            text(TextId::ChooseSoundsTitle, korean), text(TextId::ChooseSoundFolderTitle, korean),
            text(TextId::ChooseSoundsAccept, korean), text(TextId::ChooseSoundsCancel, korean),
            text(TextId::ChooseSoundsFilter, korean)};
    };
}

deskview::Result<deskview::Operations> install_media(deskview::App& app) {
    return deskview::install_media_player(
        app, {"murmel", kProductName, app.config().identifier, "/app/murmel/track",
              installed_icon_url(app.config().identifier),
              [&app](const std::string& request, const deskview::Json& parameter) {
                  // What the media player asks for takes the path of the remote actions, so it
                  // needs no handling of its own here.
                  run_remote_action(app, {request, parameter});
              }});
}

}  // namespace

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
    // Each row pairs a field of the result with the function that fills it, and the rows run from
    // top to bottom. A new facility needs a field in FacilityOperations and a row here; without
    // the row its operations do not reach the permissions.
    const std::pair<deskview::Operations FacilityOperations::*, Install> installs[] = {
        {&FacilityOperations::log, deskview::install_log_facility},
        {&FacilityOperations::store, deskview::install_store},
        {&FacilityOperations::autostart, deskview::install_autostart},
        {&FacilityOperations::opener, [](deskview::App& a) { return deskview::install_opener(a); }},
        {&FacilityOperations::shortcuts, deskview::install_shortcuts},
        {&FacilityOperations::http, deskview::install_http},
        {&FacilityOperations::mixer, [](deskview::App& a) { return deskview::install_mixer(a); }},
        {&FacilityOperations::media, install_media},
        {&FacilityOperations::notifications, deskview::install_notifications},
        {&FacilityOperations::power, deskview::install_power},
        {&FacilityOperations::sounds,
         [](deskview::App& a) {
             return deskview::install_sounds(a, {kCatalogueLoudnessLufs, chooser_texts(a)});
         }},
    };
    for (const auto& [field, install] : installs) {
        auto registered = install(app);
        // Returning here leaves the permissions unset, so the caller must treat the error as a
        // failed start of the facilities.
        if (!registered) return registered.error();
        operations.*field = std::move(*registered);
    }
    // Needs every field filled, the built-in operations included, so it has to stay after the
    // loop.
    app.commands().set_permissions(deskview::Permissions(capabilities(operations)));
    return operations;
}

}  // namespace murmel
