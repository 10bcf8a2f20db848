/*
 * Turns the id of a chosen tray item into an action on the window, the autostart setting or the
 * page. The ids are copied out of the tray state into a MenuIds, and a choice is compared with
 * those copies, the sleep items first. Window and autostart choices are carried out here, while
 * views, the language and the sleep timer go to the page as events. An autostart change is
 * reported in a dialog shown from a blocking task.
 */
#include "menu_dispatch.hpp"

#include <iostream>

#include "app_config.hpp"
#include "facilities.hpp"
#include "shell_texts.hpp"
#include "tray_menu.hpp"

namespace murmel {

using deskview::Json;

// The initialiser is positional, so its order must follow the members of MenuIds. They are all
// strings: a swapped pair would still compile and send a choice to the wrong branch.
MenuIds capture_menu_ids(const TrayMenuState& state) {
    MenuIds ids{state.check_for_updates->id(),
                state.start_at_login->id(),
                state.quit->id(),
                state.show_window->id(),
                state.session_history->id(),
                state.sound_mixer->id(),
                state.settings->id(),
                state.korean->id(),
                state.english->id(),
                state.sleep_off->id(),
                {}};
    // sleep_request uses one index for both arrays, so their lengths have to agree.
    static_assert(std::tuple_size_v<decltype(ids.sleep_choices)> == kSleepChoiceMinutes.size());
    for (std::size_t i = 0; i < ids.sleep_choices.size(); ++i) {
        ids.sleep_choices[i] = state.sleep_choices[i]->id();
    }
    return ids;
}

std::optional<Json> sleep_request(const MenuIds& ids, const std::string& id) {
    if (id == ids.sleep_off) return Json(0);
    for (std::size_t i = 0; i < ids.sleep_choices.size(); ++i) {
        if (id != ids.sleep_choices[i]) continue;
        const int minutes = kSleepChoiceMinutes[i];
        // An entry of 0 minutes stands for the end of the focus run and is sent as text, because
        // the number 0 already means Off.
        return minutes == 0 ? Json("focus-end") : Json(minutes);
    }
    return std::nullopt;
}

DialogContent autostart_dialog(AutostartOutcome outcome, const std::string& error, bool korean) {
    const std::string done = text(TextId::Done, korean);
    switch (outcome) {
        case AutostartOutcome::Enabled:
            return {text(TextId::Success, korean), text(TextId::AutostartEnabled, korean),
                    "success", done, std::nullopt};
        case AutostartOutcome::Disabled:
            return {text(TextId::Success, korean), text(TextId::AutostartDisabled, korean),
                    "success", done, std::nullopt};
        case AutostartOutcome::EnableFailed:
            return {text(TextId::Error, korean), text(TextId::AutostartEnableFailed, korean, error),
                    "error", done, std::nullopt};
        case AutostartOutcome::DisableFailed:
            return {text(TextId::Error, korean),
                    text(TextId::AutostartDisableFailed, korean, error), "error", done,
                    std::nullopt};
    }
    return {};
}

void present_main_window(deskview::App& app) {
    deskview::Window* main = app.window(kMainWindow);
    if (!main) return;
    (void)main->show();
    (void)main->set_focus();
}

void show_or_hide_main_window(deskview::App& app) {
    deskview::Window* main = app.window(kMainWindow);
    if (!main) return;
    auto visible = main->is_visible();
    // A failed visibility query counts as hidden, so the window is then presented rather than left
    // out of reach.
    if (visible && *visible) {
        (void)main->hide();
        return;
    }
    present_main_window(app);
}

namespace {

// A null section, as Settings passes, names no particular section. Without a main window the event
// is not sent or kept either.
void open_view(deskview::App& app, const Json& section) {
    if (!app.window(kMainWindow)) return;
    present_main_window(app);
    // A choice made while the page is still starting is kept for it.
    app.emit_until_heard("open-preferences", section);
}

// Both marks are set on a switch, so the two items never show as checked together afterwards.
void switch_language(deskview::App& app, const std::string& lang) {
    app.emit("change-language", lang);
    if (auto tray = app.state().try_get<TrayMenuState>()) {
        tray->korean->set_checked(lang == "ko");
        tray->english->set_checked(lang == "en");
    }
}

// The answer is ignored; the dialog only reports.
void report_autostart(deskview::App& app, AutostartOutcome outcome, std::string error) {
    // The task outlives this call, so it owns the error text, while app is held by reference and
    // must outlast it. The language is read when the task runs.
    app.runtime().spawn_blocking([&app, outcome, error = std::move(error)] {
        const bool korean = get_current_lang(app.state()) == "ko";
        show(app, autostart_dialog(outcome, error, korean));
    });
}

void toggle_autostart(deskview::App& app) {
    auto manager = app.state().get<deskview::AutostartManager>();
    auto tray = app.state().try_get<TrayMenuState>();
    auto enabled = manager->is_enabled();
    // A failed query is taken as "not enabled" and leads to the enable path below. The tray mark
    // is set only after a change succeeded; a failure leaves it untouched.
    if (enabled && *enabled) {
        std::cout << "Disabling autostart..." << std::endl;
        if (auto done = manager->disable(); done) {
            std::cout << "Autostart disabled successfully" << std::endl;
            if (tray) tray->start_at_login->set_checked(false);
            report_autostart(app, AutostartOutcome::Disabled, {});
        } else {
            std::cout << "Failed to disable autostart: " << done.error().message << std::endl;
            report_autostart(app, AutostartOutcome::DisableFailed, done.error().message);
        }
        return;
    }
    std::cout << "Enabling autostart..." << std::endl;
    if (auto done = manager->enable(); done) {
        std::cout << "Autostart enabled successfully" << std::endl;
        if (tray) tray->start_at_login->set_checked(true);
        report_autostart(app, AutostartOutcome::Enabled, {});
    } else {
        std::cout << "Failed to enable autostart: " << done.error().message << std::endl;
        report_autostart(app, AutostartOutcome::EnableFailed, done.error().message);
    }
}

// The page's sleep handler starts the timer (or says why it cannot) as for the bar's moon.
void choose_sleep(deskview::App& app, const Json& choice) {
    // Without a main window the choice is dropped rather than kept.
    if (!app.window(kMainWindow)) return;
    app.emit_until_heard(kTraySleepEvent, choice);
}

}  // namespace

void dispatch_menu_event(deskview::App& app, const MenuIds& ids, const std::string& id) {
    // This tests whether there is a request, not its value: Off's 0 still counts as one. An id
    // that matches nothing here or below is ignored.
    if (auto request = sleep_request(ids, id)) {
        choose_sleep(app, *request);
    } else if (id == ids.check_for_updates) {
        open_view(app, "about");
    } else if (id == ids.start_at_login) {
        toggle_autostart(app);
    } else if (id == ids.quit) {
        app.exit(0);
    } else if (id == ids.show_window) {
        show_or_hide_main_window(app);
    } else if (id == ids.session_history) {
        open_view(app, "history");
    } else if (id == ids.sound_mixer) {
        open_view(app, "sounds");
    } else if (id == ids.settings) {
        open_view(app, nullptr);
    } else if (id == ids.lang_ko) {
        switch_language(app, "ko");
    } else if (id == ids.lang_en) {
        switch_language(app, "en");
    }
}

}  // namespace murmel
