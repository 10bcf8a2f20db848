#include "updater.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "build_config.hpp"
#include "log.hpp"
#include "shell_texts.hpp"
#include "tray_menu.hpp"

namespace murmel {

namespace {

// Merges the call operators of several lambdas into one visitor, so std::visit picks a lambda by
// the type of the alternative. With no generic lambda among them, a new alternative in UpdateState
// fails to compile until it has a text.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Deduces the base list from the lambdas, whose types cannot be written out by hand.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Any language other than exactly "ko" is treated as English, which includes the "en" that
// get_current_lang gives before the tray state exists.
bool is_korean(const deskview::StateRegistry& registry) {
    return get_current_lang(registry) == "ko";
}

void log_failure(const std::string& what, const deskview::Error& error) {
    deskview::log(deskview::LogLevel::Warn, "murmel::updater", what + ": " + error.message);
}

// The one update state: stored and shown in the tray, and told to the pages.
void set_update_state(const deskview::StateRegistry& registry, const UpdateServices& services,
                      const UpdateState& state) {
    apply_update_state(registry, state);
    if (services.publish_state) services.publish_state(state);
}

using CheckOutcome = deskview::Result<std::optional<deskview::updater::Release>>;

// Checking, then the check's outcome as the update state; a failure is logged. Every check
// goes through here, whoever asked for it.
CheckOutcome check_and_render(const deskview::StateRegistry& registry,
                              const UpdateServices& services,
                              std::unique_ptr<deskview::Updater>& updater) {
    set_update_state(registry, services, UpdateChecking{});
    auto obtained = services.obtain_updater();
    if (!obtained) {
        log_failure("updater unavailable", obtained.error());
        set_update_state(registry, services, UpdateFailed{});
        return obtained.error();
    }
    updater = std::move(*obtained);
    auto checked = updater->check();
    if (!checked) {
        log_failure("update check failed", checked.error());
        set_update_state(registry, services, UpdateFailed{});
        return checked.error();
    }
    if (!*checked) {
        set_update_state(registry, services, UpdateUpToDate{services.running_version});
        return std::optional<deskview::updater::Release>();
    }
    set_update_state(registry, services, UpdateAvailable{(*checked)->version});
    return checked;
}

}  // namespace

deskview::Json update_state_json(const UpdateState& state) {
    using deskview::Json;
    return std::visit(Overloaded{
                          [](const UpdateChecking&) {
                              return Json{{"state", "checking"}};
                          },
                          [](const UpdateAvailable& s) {
                              return Json{{"state", "available"}, {"version", s.version}};
                          },
                          [](const UpdateDownloading& s) {
                              return Json{{"state", "downloading"}, {"percent", s.percent}};
                          },
                          [](const UpdateUpToDate& s) {
                              return Json{{"state", "upToDate"}, {"version", s.version}};
                          },
                          [](const UpdateFailed&) {
                              return Json{{"state", "failed"}};
                          },
                          [](const UpdatesOff&) {
                              return Json{{"state", "off"}};
                          },
                      },
                      state);
}

std::optional<std::uint8_t> DownloadProgress::add(std::size_t length,
                                                  std::optional<std::uint64_t> total) {
    // Counted even when the total is unknown, so that a later chunk that does bring a total is
    // measured against everything received.
    received_ += length;
    if (!total) return std::nullopt;
    // With 512 of 2048 bytes this is 25; ten bytes more make 25.48, which truncates to 25 again
    // and is not reported. Bytes received against a total of 0 give infinity, which the limit
    // below turns into 255.
    const double percent =
        std::trunc(static_cast<double>(received_) / static_cast<double>(*total) * 100.0);
    // NaN (0 of 0) counts as 0; beyond 255 (more than announced) stays at 255.
    const auto whole = static_cast<std::uint8_t>(percent > 255.0 ? 255.0
                                                 : percent > 0.0 ? percent
                                                                 : 0.0);
    // As shown_ starts at 0, a value of 0 is never reported and the first one is at least 1. This
    // also keeps many small chunks from redrawing the tray each time.
    if (whole <= shown_) return std::nullopt;
    shown_ = whole;
    return whole;
}

DialogContent update_available_dialog(const std::string& version, bool korean) {
    return {text(TextId::UpdateAvailableTitle, korean),
            text(TextId::UpdateAvailableMessage, korean, version), "update",
            text(TextId::Install, korean), text(TextId::Later, korean)};
}

DialogContent update_ready_dialog(bool korean) {
    return {text(TextId::UpdateReadyTitle, korean), text(TextId::UpdateReadyMessage, korean),
            "success", text(TextId::Done, korean), std::nullopt};
}

DialogContent update_error_dialog(bool korean) {
    return {text(TextId::UpdateErrorTitle, korean), text(TextId::UpdateFailedMessage, korean),
            "error", text(TextId::Done, korean), std::nullopt};
}

DialogContent update_not_replaceable_dialog(bool korean) {
    return {text(TextId::UpdateErrorTitle, korean), text(TextId::NotReplaceableMessage, korean),
            "error", text(TextId::Done, korean), std::nullopt};
}

DialogContent update_from_package_manager_dialog(const std::string& version, bool korean) {
    return {text(TextId::UpdateAvailableTitle, korean),
            text(TextId::PackageManagerMessage, korean, version), "update",
            text(TextId::Done, korean), std::nullopt};
}

// Follows symbolic links first, so a link in a home folder that points into /usr still counts as
// package managed. If resolving fails, the path is judged as given.
bool is_package_managed(const std::filesystem::path& executable) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::weakly_canonical(executable, error);
    const std::filesystem::path folder = (error ? executable : real).parent_path();
    const std::filesystem::path usr = "/usr";
    // Compares whole path components, not characters: /usr/bin begins with "/" and "usr" and
    // matches, while /usrlocal/bin does not. Passing both end iterators keeps a folder shorter
    // than /usr, such as "/", within bounds.
    const auto [end, _] = std::mismatch(usr.begin(), usr.end(), folder.begin(), folder.end());
    // The write test matters only outside /usr. access also fails for a folder that does not
    // exist, which therefore counts as managed too.
    return end == usr.end() || ::access(folder.c_str(), W_OK) != 0;
}

UpdateServices app_update_services(deskview::App& app) {
    UpdateServices services;
    services.running_version = app.config().version;
    services.self_updating = build::kUpdateEndpoint[0] != '\0' && build::kUpdatePubkey[0] != '\0';
    services.package_managed = is_package_managed(deskview::installed_executable());
    services.obtain_updater = [version = services.running_version] {
        return deskview::make_updater({build::kUpdateEndpoint, build::kUpdatePubkey, version,
                                       "linux-x86_64", deskview::installed_executable()});
    };
    services.ask = [&app](const DialogContent& content) { return show(app, content); };
    // The check may finish before the main page listens; the news must still reach it.
    services.emit = [&app](const std::string& event, const deskview::Json& payload) {
        app.emit_until_heard(event, payload);
    };
    // Only a page that shows the state listens, and it reads the state when it opens.
    services.publish_state = [&app](const UpdateState& state) {
        app.emit("update-state-changed", update_state_json(state));
    };
    services.restart = [&app] { app.restart(); };
    return services;
}

void run_startup_update_check(const deskview::StateRegistry& registry,
                              const UpdateServices& services) {
    if (!services.self_updating) {
        set_update_state(registry, services, UpdatesOff{});
        return;
    }
    std::unique_ptr<deskview::Updater> updater;
    if (auto checked = check_and_render(registry, services, updater); checked && *checked)
        services.emit("update-available", (*checked)->version);
}

void run_update_install(const deskview::StateRegistry& registry, const UpdateServices& services) {
    if (!services.self_updating) {
        set_update_state(registry, services, UpdatesOff{});
        return;
    }
    const bool korean = is_korean(registry);
    std::unique_ptr<deskview::Updater> updater;
    auto checked = check_and_render(registry, services, updater);
    if (!checked || !*checked) return;
    const auto& release = *checked;
    if (services.package_managed) {
        deskview::log(deskview::LogLevel::Info, "murmel::updater",
                      "version " + release->version +
                          " is available; the package manager owns this installation");
        services.ask(update_from_package_manager_dialog(release->version, korean));
        return;
    }
    if (!services.ask(update_available_dialog(release->version, korean))) return;
    // Nothing is downloaded for a folder the update may not replace, and the dialog says why.
    if (auto replaceable = updater->check_installable(); !replaceable) {
        log_failure("update not installed", replaceable.error());
        services.ask(update_not_replaceable_dialog(korean));
        return;
    }

    DownloadProgress progress;
    auto installed = updater->download_and_install(
        *release, [&](std::size_t length, std::optional<std::uint64_t> total) {
            if (auto percent = progress.add(length, total))
                set_update_state(registry, services, UpdateDownloading{*percent});
        });
    if (!installed) {
        log_failure("update install failed", installed.error());
        services.ask(update_error_dialog(korean));
        return;
    }
    deskview::log(deskview::LogLevel::Info, "murmel::updater",
                  "installed version " + release->version + "; restarting");
    services.ask(update_ready_dialog(korean));
    services.restart();
}

deskview::Result<deskview::Json> update_status(const deskview::StateRegistry& registry,
                                               const UpdateServices& services) {
    if (!services.self_updating) {
        set_update_state(registry, services, UpdatesOff{});
        return deskview::Json(false);
    }
    std::unique_ptr<deskview::Updater> updater;
    auto checked = check_and_render(registry, services, updater);
    if (!checked) return checked.error();
    if (!*checked) return deskview::Json(nullptr);
    return deskview::Json((*checked)->version);
}

void listen_for_update_installs(deskview::App& app) {
    app.events().listen("trigger-update-install", [&app](const deskview::Json&) {
        // The install flow waits for dialogs and a download, so it must not hold up the event
        // handler. The services are built inside the task too, which moves the file system checks
        // of is_package_managed off the caller's thread.
        app.runtime().spawn_blocking(
            [&app] { run_update_install(app.state(), app_update_services(app)); });
    });
}

void start_update_check(deskview::App& app) {
    app.runtime().spawn_blocking(
        [&app] { run_startup_update_check(app.state(), app_update_services(app)); });
}

void register_update_commands(deskview::App& app) {
    app.commands().add_async("check_update_status", {},
                             [&app](const deskview::Invocation&, const deskview::Reply& reply) {
                                 app.runtime().spawn_blocking([&app, reply] {
                                     reply(update_status(app.state(), app_update_services(app)));
                                 });
                             });
    app.commands().add("update_state", {},
                       [&app](const deskview::Invocation&) -> deskview::Result<deskview::Json> {
                           auto tray = app.state().try_get<TrayMenuState>();
                           if (!tray) return deskview::Json(nullptr);
                           return update_state_json(tray->update_state());
                       });
}

}  // namespace murmel
