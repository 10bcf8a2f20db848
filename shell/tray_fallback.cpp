/*
 * Offers the tray menu to the pages as JSON, for desktops where the tray icon cannot be seen.
 * Pages learn about the icon from an event or by asking, fetch the menu as a tree of entries, and
 * send back the id of the chosen one. That id is checked against the current tray state before it
 * is dispatched, so the list that is shown and the list that may be run have to be kept in step.
 */
#include "tray_fallback.hpp"

#include "app_config.hpp"
#include "log.hpp"
#include "menu_dispatch.hpp"
#include "tray_menu.hpp"

namespace murmel {

using deskview::Json;

namespace {

// Reads the item as it is now, so the result is a snapshot that does not follow later changes. The
// keys checked and accelerator are present only where they apply, and a reader must expect them to
// be missing.
Json entry(const ItemHandle& item, const char* kind) {
    Json json{{"kind", kind},
              {"id", item->id()},
              {"label", item->current_label()},
              {"enabled", item->is_enabled()}};
    // The kind is turned into a string because comparing two char pointers would compare
    // addresses, not text.
    if (std::string(kind) == "check") json["checked"] = item->is_checked();
    if (auto accelerator = item->accelerator_label(); !accelerator.empty()) {
        json["accelerator"] = accelerator;
    }
    return json;
}

const Json kSeparator{{"kind", "separator"}};

}  // namespace

// Disabled items are listed too, with enabled set to false. The status lines and the version are
// sent as plain items, but is_fallback_item does not accept their ids.
Json fallback_menu(const TrayMenuState& state) {
    Json language = entry(state.language, "submenu");
    language["items"] = Json::array({entry(state.korean, "check"), entry(state.english, "check")});
    Json sleep = entry(state.sleep_menu, "submenu");
    sleep["items"] = Json::array({entry(state.sleep_status, "item"), kSeparator});
    for (const ItemHandle& choice : state.sleep_choices)
        sleep["items"].push_back(entry(choice, "item"));
    sleep["items"].push_back(kSeparator);
    sleep["items"].push_back(entry(state.sleep_off, "item"));
    return Json::array({entry(state.session_history, "item"), entry(state.sound_mixer, "item"),
                        sleep, kSeparator, entry(state.start_at_login, "check"), language,
                        kSeparator, entry(state.update_status, "item"),
                        entry(state.version_item, "item"), entry(state.check_for_updates, "item"),
                        kSeparator, entry(state.settings, "item"), entry(state.quit, "item")});
}

bool is_fallback_item(const TrayMenuState& state, const std::string& id) {
    // Holds what can be chosen, without the submenu heads and the lines that only inform. An item
    // added to fallback_menu must be added here as well, or choosing it is refused.
    std::vector<ItemHandle> offered = {state.session_history,   state.sound_mixer, state.sleep_off,
                                       state.start_at_login,    state.korean,      state.english,
                                       state.check_for_updates, state.settings,    state.quit};
    offered.insert(offered.end(), state.sleep_choices.begin(), state.sleep_choices.end());
    for (const ItemHandle& item : offered) {
        // The first match decides, so a known but disabled item is refused just like an unknown
        // id.
        if (item->id() == id) return item->is_enabled();
    }
    return false;
}

void report_tray_availability(deskview::App& app, bool available, const std::string& reason) {
    if (available) {
        deskview::log(deskview::LogLevel::Info, "murmel::tray",
                      "a StatusNotifierItem host shows the tray icon");
    } else {
        deskview::log(deskview::LogLevel::Warn, "murmel::tray",
                      "the tray icon cannot be seen: " + reason +
                          "; the bar stays shown and offers the tray menu itself");
        // Without the icon the bar is the only way in.
        if (deskview::Window* main = app.window(kMainWindow)) (void)main->show();
    }
    // Sent in both cases, so a page can also take its own menu away again when the icon becomes
    // visible.
    app.emit(kTrayAvailabilityEvent, Json{{"available", available}});
}

void register_fallback_commands(deskview::App& app) {
    // A reference to the registry of the app, not a copy; the handlers below keep using it after
    // this function returns, so the app must outlive them.
    auto& registry = app.state();
    app.commands().add("tray_availability", {},
                       [&registry](deskview::Invocation&&) -> deskview::Result<Json> {
                           auto shell_tray = registry.try_get<ShellTray>();
                           // Without a registered ShellTray the answer is true, so a page does not
                           // offer its own menu just because no tray state exists. Otherwise the
                           // tray is asked anew on each call.
                           const bool available = !shell_tray || shell_tray->tray->available();
                           return Json{{"available", available}};
                       });
    app.commands().add("fallback_menu_items", {},
                       [&registry](deskview::Invocation&&) -> deskview::Result<Json> {
                           auto state = registry.try_get<TrayMenuState>();
                           return state ? fallback_menu(*state) : Json::array();
                       });
    app.commands().add("run_tray_item", {{"id", deskview::ArgType::String}},
                       [&app](deskview::Invocation&& call) -> deskview::Result<Json> {
                           const std::string id = call.args["id"].get<std::string>();
                           auto state = app.state().try_get<TrayMenuState>();
                           // Checked at the time of the call, because an item may have been
                           // disabled since the page fetched the menu. A missing tray state gives
                           // the same error as an unknown id.
                           if (!state || !is_fallback_item(*state, id)) {
                               return deskview::make_error("run_tray_item: \"" + id +
                                                           "\" is not an item of the tray menu");
                           }
                           dispatch_menu_event(app, capture_menu_ids(*state), id);
                           return Json(nullptr);
                       });
}

}  // namespace murmel
