#include "startup.hpp"

#include <cstdio>
#include <iostream>
#include <optional>

#include "app_config.hpp"
#include "app_dialog.hpp"
#include "embedded.hpp"
#include "facilities.hpp"
#include "history_export_actions.hpp"
#include "install_facilities.hpp"
#include "log.hpp"
#include "menu_dispatch.hpp"
#include "remote_actions.hpp"
#include "remote_dispatch.hpp"
#include "shell_texts.hpp"
#include "single_instance.hpp"
#include "tray_fallback.hpp"
#include "tray_menu.hpp"
#include "updater.hpp"
#include "window_icon.hpp"

namespace murmel {

namespace {

constexpr int kCornerRadius = 16;

// Only an unreadable window size is an error. A missing monitor counts as success, and a failed
// move is ignored.
deskview::Result<void> place_main_window(deskview::Window& main) {
    auto monitor = main.current_monitor();
    // Two cases are folded together: the query failed, or it succeeded and found no monitor.
    if (!monitor || !*monitor) return {};  // keeps its configured position
    auto outer = main.outer_size();
    if (!outer)
        return deskview::make_error("cannot read the main window's size: " + outer.error().message);
    (void)main.set_position(top_centre(**monitor, *outer));
    return {};
}

deskview::Result<void> build_tray(deskview::App& app) {
    const std::string version = app.config().version;
    auto autostart = app.state().get<deskview::AutostartManager>()->is_enabled();
    // A failed query shows the item unchecked, matching toggle_autostart, which also takes a
    // failure as "off".
    const bool start_at_login = autostart && *autostart;

    auto tray_state = std::make_shared<TrayMenuState>(version, UpdateUpToDate{version});
    // Filled right after the tray exists; no menu event can arrive before this routine ends.
    auto ids = std::make_shared<MenuIds>();
    // Panels recolour the symbolic glyph; a panel that draws the PNG as it is is most likely
    // dark, so the fallback is the light rendering.
    auto icon = tray_icon_light_png();
    auto symbolic = tray_icon_symbolic_svg();
    // The menu callback shares ownership of ids, so it sees the values written into that object
    // after create_tray returns. Both callbacks hold app by reference.
    auto tray = deskview::create_tray(
        app, {"tray",
              {icon.begin(), icon.end()},
              {symbolic.begin(), symbolic.end()},
              tray_menu_spec(version_label("en", version), start_at_login),
              [&app, ids](const std::string& id) { dispatch_menu_event(app, *ids, id); },
              [&app](bool available, const std::string& reason) {
                  report_tray_availability(app, available, reason);
              }});
    if (!tray) return deskview::make_error("Failed to load tray icon: " + tray.error().message);
    // The items are attached first because capture_menu_ids reads their ids through tray_state.
    // The assignment below must write into the shared object; pointing ids at a new one would
    // leave the callback with empty ids.
    attach_items(*tray_state, (*tray)->items());
    *ids = capture_menu_ids(*tray_state);
    // Managing the state is what lets the menu handlers find it with try_get when they set check
    // marks.
    app.state().manage(tray_state);
    app.state().manage(std::make_shared<ShellTray>(ShellTray{*tray}));
    // Start at login switched in the Preferences view shows in the tray's check mark too.
    app.events().listen(deskview::kAutostartChangedEvent, [tray_state](const deskview::Json& on) {
        // A payload that is not a boolean leaves the mark as it is.
        if (on.is_boolean()) tray_state->start_at_login->set_checked(on.get<bool>());
    });
    return {};
}

std::string join_arguments(const std::vector<std::string>& arguments) {
    std::string joined;
    for (const auto& argument : arguments) joined += (joined.empty() ? "" : " ") + argument;
    return joined;
}

std::vector<std::span<const unsigned char>> window_icon_pngs() {
    return {app_icon_png_16(), app_icon_png_32(),  app_icon_png_48(),
            app_icon_png_64(), app_icon_png_128(), app_icon_png_256()};
}

deskview::Result<void> startup(deskview::App& app) {
    deskview::Window* main = app.window(kMainWindow);
    if (!main) return deskview::make_error("the main window does not exist");
    if (auto placed = place_main_window(*main); !placed) return placed;
    if (auto look = main->apply_floating_look(kCornerRadius); !look) return look;
    if (auto tray = build_tray(app); !tray) return tray;
    follow_remote_page(app);
    listen_for_update_installs(app);
    start_update_check(app);
    if (auto instance = app.state().try_get<deskview::SingleInstance>())
        deskview::log(deskview::LogLevel::Info, "murmel::startup",
                      "single instance: " + instance->summary());
    deskview::log(deskview::LogLevel::Info, "murmel::startup",
                  std::string(kProductName) + " " + app.config().version + " started");
    return {};
}

// Started from the desktop's menu, the process has no terminal: the reason and the way out
// go to the log file as well as to standard error.
int refuse_to_start(const deskview::AppConfig& config, const std::string& reason) {
    auto settings = deskview::app_log_settings(config, deskview::LogLevel::Info, kLogFileCap);
    settings.to_stdout = false;
    (void)deskview::install_log(settings);
    deskview::log(deskview::LogLevel::Error, "murmel::startup", "single instance: " + reason);
    std::cerr << kProductName << " does not start: " << reason << std::endl;
    return 1;
}

}  // namespace

// The monitor's own position is added so that the window lands on that monitor and not on the
// desktop's first one. With x 1920, width 2560 and a window 744 wide, x is 1920 + 1816 / 2 = 2828.
// A window wider than the monitor overhangs on both sides: 700 - 744 = -44 shifts it by -22.
deskview::PhysicalPosition top_centre(const deskview::Monitor& monitor,
                                      deskview::PhysicalSize outer_size) {
    return {monitor.position.x + (monitor.size.width - outer_size.width) / 2,
            monitor.position.y + 25};
}

int run_app(const std::vector<std::string>& arguments) {
    const bool korean = korean_locale();
    auto line = parse_command_line(arguments, korean);
    if (!line) {
        std::cerr << "murmel: " << line.error().message << std::endl;
        return 2;
    }
    auto config = make_app_config();
    if (line->kind == CommandLine::Kind::Help) {
        std::cout << help_text();
        return 0;
    }
    if (line->kind == CommandLine::Kind::Version) {
        std::cout << kProductName << " " << config.version << std::endl;
        return 0;
    }
    if (!line->ignored.empty())
        deskview::log(deskview::LogLevel::Warn, "murmel::startup",
                      "ignoring unknown arguments: " + join_arguments(line->ignored));
    // `murmel show` is a plain start: the running instance is asked to show itself.
    std::optional<deskview::ActionCall> action;
    if (line->kind == CommandLine::Kind::Action && line->action.name != "show")
        action = line->action;
    // Before anything that writes the app's files exists: a later start hands over and ends.
    std::shared_ptr<deskview::SingleInstance> instance =
        deskview::SingleInstance::claim(config.identifier, instance_actions(), action);
    if (instance->role() == deskview::SingleInstance::Role::LockUnavailable)
        return refuse_to_start(config, instance->summary());
    if (instance->role() != deskview::SingleInstance::Role::Primary) {
        const bool handed_over = instance->role() == deskview::SingleInstance::Role::HandedOver;
        if (!action) {
            deskview::log(handed_over ? deskview::LogLevel::Info : deskview::LogLevel::Warn,
                          "murmel::startup", instance->summary());
            return 0;
        }
        // A command: its outcome, on one line, is all it prints.
        const auto& failure = instance->handover_failure();
        if (!handed_over) {
            std::cerr << "murmel: " << text(TextId::RunningUnreachable, korean)
                      << (failure ? " (" + failure->message + ")" : std::string()) << std::endl;
            return 1;
        }
        std::cout << instance->handover_output() << std::flush;
        if (!failure) return 0;
        // An action that came to nothing tells its report as it is, line by line.
        if (failure->kind == deskview::ActionFailure::Kind::Failed) {
            std::cerr << failure->message << std::flush;
            return 1;
        }
        std::cerr << "murmel: " << failure->message << std::endl;
        return failure->kind == deskview::ActionFailure::Kind::Refused ? 2 : 1;
    }
    // Nothing runs that could quit: starting one only to end it would be all this does.
    if (action && action->name == "quit") {
        std::cerr << "murmel: " << text(TextId::NotRunning, korean) << std::endl;
        return 0;
    }
    // The export is made from the stored files: with none running, no window is needed.
    if (action && action->name == "export")
        return export_without_app(config.identifier, action->parameter, korean);
    auto app = deskview::App::create(std::move(config));
    if (!app) {
        std::cerr << "error while running application: " << app.error().message << std::endl;
        return 1;
    }
    deskview::App& application = **app;
    application.state().manage(instance);
    instance->on_activate([&application] { present_main_window(application); });
    serve_remote_actions(application, *instance);
    // Started to run an action: the app runs it once its page listens.
    if (action) run_remote_action(application, *action);
    if (auto icon = deskview::set_window_icon(window_icon_pngs()); !icon)
        deskview::log(deskview::LogLevel::Warn, "murmel::startup", icon.error().message);
    if (auto installed = install_facilities(application); !installed) {
        std::cerr << "error while running application: " << installed.error().message << std::endl;
        return 1;
    }
    application.state().manage(std::make_shared<DialogState>());
    register_dialog_commands(application);
    register_history_export_command(application);
    register_tray_commands(application.commands(), application.state());
    register_fallback_commands(application);
    register_update_commands(application);
    application.on_close_requested([](deskview::Window& window) {
        if (window.label() != kSettingsWindow) return false;
        (void)window.hide();
        return true;
    });

    auto status = application.run(startup);
    // The app is going away: a start from now on is answered but shows nothing.
    instance->on_activate([] {});
    const std::string quitting =
        unanswered_reason(Unanswered::Quitting, get_current_lang(application.state()) == "ko");
    instance->on_action(
        [quitting](const deskview::ActionCall&, const deskview::ActionReply& reply) {
            reply(deskview::ActionFailure{deskview::ActionFailure::Kind::Unanswered, quitting});
        });
    if (!status) {
        std::cerr << "error while running application: " << status.error().message << std::endl;
        return 1;
    }
    return *status;
}

}  // namespace murmel
