// The bridge operations the framework itself provides: app|, event| and window|.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_gtk.hpp"

namespace deskview {
namespace {

Json to_json(PhysicalSize size) {
    return {{"width", size.width}, {"height", size.height}};
}
Json to_json(PhysicalPosition position) {
    return {{"x", position.x}, {"y", position.y}};
}
Json to_json(const Monitor& monitor) {
    return {{"name", monitor.name},
            {"position", to_json(monitor.position)},
            {"size", to_json(monitor.size)},
            {"scaleFactor", monitor.scale_factor}};
}
// An empty optional becomes null, so a page can tell "no monitor" from a failed call.
Json to_json(const std::optional<Monitor>& monitor) {
    return monitor ? to_json(*monitor) : Json(nullptr);
}
Json to_json(const std::vector<Monitor>& monitors) {
    // Starts as an array, so an empty list is sent as [] and not as null.
    Json list = Json::array();
    for (const Monitor& monitor : monitors) list.push_back(to_json(monitor));
    return list;
}
// Plain values pass through unchanged; the overload lets answer() call to_json() on these results
// as it does on the structured ones.
Json to_json(bool value) {
    return value;
}
Json to_json(const std::string& value) {
    return value;
}

// Turns a window method's result into the reply for the page: an error goes on as it is, and a
// value goes through the to_json() overload for its type.
template <class T>
Result<Json> answer(const Result<T>& result) {
    if (!result) return result.error();
    return to_json(result.value());
}
// Result<void> holds no value to convert. Being no template, this overload is preferred over the
// one above for it.
Result<Json> answer(const Result<void>& result) {
    return null_or_error(result);
}

// Halves go away from zero: 10.5 gives 11 and -10.5 gives -11.
int rounded(const Json& number) {
    return static_cast<int>(std::lround(number.get<double>()));
}

// The window's monitor, else the primary one: what a page may size a window to.
std::optional<Monitor> monitor_of(const GtkWindowImpl& window) {
    auto current = window.current_monitor();
    // An error and an empty answer are treated alike: both move on to the next choice, and the
    // caller sees only whether a monitor was found.
    if (current && current->has_value()) return *current;
    auto primary = window.primary_monitor();
    if (primary && primary->has_value()) return *primary;
    return std::nullopt;
}

// window|set_size with the size cut to the window's monitor: GTK takes any size, and one far
// beyond the screen stalls the display server for seconds.
Result<void> set_size_within_monitor(GtkWindowImpl& window, const Json& args) {
    double width = args["width"].get<double>();
    double height = args["height"].get<double>();
    // Written as a negation so that NaN is refused too: each comparison with NaN is false, and a
    // test for width <= 0 would let it through.
    if (!(width > 0 && height > 0)) return make_error("window size must be positive");
    const bool logical = args["logical"].get<bool>();
    // With no monitor to measure against, the size goes on uncut.
    if (auto monitor = monitor_of(window)) {
        // The monitor's size is physical, so it is divided by the scale for a logical request. On
        // a monitor 3840 wide at scale 2, a logical width of 5000 is cut to 1920 and a physical
        // one to 3840.
        const double scale = logical && monitor->scale_factor > 0 ? monitor->scale_factor : 1;
        width = std::min(width, monitor->size.width / scale);
        height = std::min(height, monitor->size.height / scale);
    }
    if (logical) return window.set_size(LogicalSize{width, height});
    return window.set_size(
        PhysicalSize{static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height))});
}

// A page names where its window takes clicks once per change of its layout; more areas than
// this are a fault of the page, not a layout.
constexpr std::size_t kMaxInputAreas = 64;

// A missing field is an error when required and 0 otherwise. A field that is present must be valid
// in both cases, so a null radius is refused and not read as 0.
Result<double> area_number(const Json& area, const char* name, bool required) {
    if (!area.contains(name)) {
        if (required) return make_error(std::string("input area needs ") + name);
        return 0.0;
    }
    const Json& value = area[name];
    // The type is tested first because get<double>() throws on a value that is not a number.
    // Infinite values are refused because these numbers are later rounded and converted to int.
    if (!value.is_number() || !std::isfinite(value.get<double>())) {
        return make_error(std::string("input area ") + name + " must be a finite number");
    }
    return value.get<double>();
}

// window|set_input_region: { areas: [{ x, y, width, height, radius? }] } in logical pixels, or
// no areas for the whole window.
Result<std::optional<std::vector<InputArea>>> input_areas(const Json& args) {
    // No list and an empty list differ: without one the whole window takes clicks, while an empty
    // one becomes a region that takes none.
    if (!args.contains("areas")) return std::optional<std::vector<InputArea>>();
    const Json& list = args["areas"];
    // Tested before the items are read, so an oversized list costs no further work.
    if (list.size() > kMaxInputAreas) {
        return make_error("at most " + std::to_string(kMaxInputAreas) + " input areas");
    }
    std::vector<InputArea> areas;
    for (const Json& item : list) {
        if (!item.is_object()) return make_error("input area must be an object");
        InputArea area;
        // Pairs each required name with the member it fills, so the four share one check. The
        // first bad field, in this order, is the one reported.
        const std::pair<const char*, double*> fields[] = {
            {"x", &area.x}, {"y", &area.y}, {"width", &area.width}, {"height", &area.height}};
        for (const auto& [name, target] : fields) {
            auto value = area_number(item, name, true);
            if (!value) return value.error();
            *target = *value;
        }
        auto radius = area_number(item, "radius", false);
        if (!radius) return radius.error();
        area.radius = *radius;
        // Zero is allowed: a radius of 0 means square corners. One bad item fails the whole list,
        // so no partial set of areas is returned.
        if (area.width < 0 || area.height < 0 || area.radius < 0) {
            return make_error("input area sizes must not be negative");
        }
        areas.push_back(area);
    }
    return std::optional<std::vector<InputArea>>(std::move(areas));
}

// The false makes the argument optional; target() supplies the calling window's label when it is
// missing.
const ArgSpec kLabel{"label", ArgType::String, false};

// The window an operation targets: `label` when given, else the calling window.
Result<GtkWindowImpl*> target(GtkApp& app, const Invocation& call) {
    // The window is looked up on each call, as it may have gone since the last one. A call from
    // window "main" without a label targets "main"; with the label "other" it targets "other".
    const std::string label = call.args.value("label", call.window_label);
    GtkWindowImpl* window = app.gtk_window(label);
    if (window == nullptr) return make_error("window " + label + " not found");
    return window;
}

void install_app_operations(GtkApp& app) {
    CommandRouter& router = app.commands();
    const AppConfig& config = app.config();
    const std::pair<const char*, std::string> values[] = {
        {"app|version", config.version},
        {"app|name", config.product_name},
        {"app|identifier", config.identifier},
        {"app|framework_version", kFrameworkVersion},
    };
    for (const auto& [name, value] : values) {
        // Each handler keeps its own copy of the value, because the array ends with this function
        // while the handlers stay registered.
        router.add_facility(
            name, {}, [value = value](const Invocation&) -> Result<Json> { return Json(value); });
    }
}

void install_event_operations(GtkApp& app) {
    CommandRouter& router = app.commands();
    router.add_facility("event|listen", {{"event", ArgType::String}},
                        [&app](const Invocation& call) -> Result<Json> {
                            // Listening has no label argument: a page can register only in its own
                            // window.
                            GtkWindowImpl* window = app.gtk_window(call.window_label);
                            if (window == nullptr) return make_error("the calling window is gone");
                            // The page gets this id back and has to pass it to event|unlisten with
                            // the same event name.
                            const ListenerId id = app.next_listener_id();
                            // Added before the app is told, so whatever on_page_listening() does
                            // already finds the listener in place.
                            window->web_view().add_listener(call.args["event"], id);
                            app.on_page_listening(call.window_label, call.args["event"]);
                            return Json(id);
                        });
    router.add_facility("event|unlisten", {{"event", ArgType::String}, {"id", ArgType::Integer}},
                        [&app](const Invocation& call) -> Result<Json> {
                            // A missing window is no error here: there is no listener left to
                            // remove, so the page gets the same null as after a removal.
                            if (GtkWindowImpl* window = app.gtk_window(call.window_label)) {
                                window->web_view().remove_listener(
                                    call.args["event"], call.args["id"].get<ListenerId>());
                            }
                            return Json(nullptr);
                        });
    router.add_facility("event|emit",
                        {{"event", ArgType::String}, {"payload", ArgType::Any, false}},
                        [&app](const Invocation& call) -> Result<Json> {
                            // A missing payload is passed on as null.
                            app.emit(call.args["event"], call.args.value("payload", Json()));
                            return Json(nullptr);
                        });
    router.add_facility(
        "event|emit_to",
        {{"label", ArgType::String}, {"event", ArgType::String}, {"payload", ArgType::Any, false}},
        [&app](const Invocation& call) -> Result<Json> {
            const std::string label = call.args["label"];
            // An unknown label is reported to the caller, while event|emit names no window and has
            // no such error.
            if (app.gtk_window(label) == nullptr)
                return make_error("window " + label + " not found");
            app.emit_to(label, call.args["event"], call.args.value("payload", Json()));
            return Json(nullptr);
        });
}

// Adds window|<name> with the optional label argument in front of args.
template <class Fn>
void add_window_op(GtkApp& app, const std::string& name, std::vector<ArgSpec> args, Fn fn) {
    // The list was taken by value, so adding the label changes only this copy and the operations
    // list just their own arguments.
    args.insert(args.begin(), kLabel);
    app.commands().add_facility("window|" + name, std::move(args),
                                [&app, fn](const Invocation& call) -> Result<Json> {
                                    // The handler runs fn only with a window that was found, so
                                    // the operations need no check of their own for a missing one.
                                    auto window = target(app, call);
                                    if (!window) return window.error();
                                    return fn(**window, call.args);
                                });
}

// Every window may drag itself (a frameless window's header is its title bar); dragging another
// window needs the capability.
void install_start_dragging(GtkApp& app) {
    const std::string name = "window|start_dragging";
    app.commands().add(name, {kLabel}, [&app, name](const Invocation& call) -> Result<Json> {
        // Naming its own label counts as itself: window "main" may drag with no label or with
        // "main", and only another label leads to the permission check.
        const bool itself = call.args.value("label", call.window_label) == call.window_label;
        if (!itself && !app.commands().permissions().allows(call.window_label, name)) {
            return make_error(name + " is not allowed for window " + call.window_label);
        }
        // Comes after the permission check, so a refused page gets the same answer whether or not
        // the other window exists.
        auto window = target(app, call);
        if (!window) return window.error();
        return answer((*window)->start_dragging());
    });
}

// Each entry ties an operation name to one window method, and answer() turns its result into the
// reply. The lambdas capture nothing: the window and the arguments are handed to them on each
// call.
void install_window_operations(GtkApp& app) {
    using W = GtkWindowImpl;
    add_window_op(app, "inner_size", {}, [](W& w, const Json&) { return answer(w.inner_size()); });
    add_window_op(app, "outer_size", {}, [](W& w, const Json&) { return answer(w.outer_size()); });
    add_window_op(app, "inner_position", {},
                  [](W& w, const Json&) { return answer(w.inner_position()); });
    add_window_op(app, "outer_position", {},
                  [](W& w, const Json&) { return answer(w.outer_position()); });
    // scale_factor() returns a bare number and not a Result, so it is wrapped by hand, and the
    // lambda has to name its return type.
    add_window_op(app, "scale_factor", {},
                  [](W& w, const Json&) -> Result<Json> { return Json(w.scale_factor()); });
    add_window_op(app, "is_visible", {}, [](W& w, const Json&) { return answer(w.is_visible()); });
    add_window_op(app, "is_focused", {}, [](W& w, const Json&) { return answer(w.is_focused()); });
    add_window_op(app, "title", {}, [](W& w, const Json&) { return answer(w.title()); });
    add_window_op(app, "current_monitor", {},
                  [](W& w, const Json&) { return answer(w.current_monitor()); });
    add_window_op(app, "primary_monitor", {},
                  [](W& w, const Json&) { return answer(w.primary_monitor()); });
    add_window_op(app, "available_monitors", {},
                  [](W& w, const Json&) { return answer(w.available_monitors()); });
    add_window_op(app, "show", {}, [](W& w, const Json&) { return answer(w.show()); });
    add_window_op(app, "hide", {}, [](W& w, const Json&) { return answer(w.hide()); });
    add_window_op(app, "set_focus", {}, [](W& w, const Json&) { return answer(w.set_focus()); });
    add_window_op(app, "set_title", {{"title", ArgType::String}},
                  [](W& w, const Json& args) { return answer(w.set_title(args["title"])); });
    add_window_op(
        app, "set_size",
        {{"width", ArgType::Number}, {"height", ArgType::Number}, {"logical", ArgType::Boolean}},
        [](W& w, const Json& args) { return answer(set_size_within_monitor(w, args)); });
    add_window_op(app, "set_input_region", {{"areas", ArgType::Array, false}},
                  [](W& w, const Json& args) -> Result<Json> {
                      auto areas = input_areas(args);
                      // The whole list is checked before the window is touched, so a bad one
                      // leaves the earlier input region in force.
                      if (!areas) return areas.error();
                      return answer(w.set_input_region(std::move(*areas)));
                  });
    add_window_op(
        app, "set_position", {{"x", ArgType::Number}, {"y", ArgType::Number}},
        [](W& w, const Json& args) {
            // The position is always in physical pixels, with no logical flag as in set_size, and
            // is not limited to the monitor. Fractions are rounded, so x = 99.5 becomes 100.
            return answer(w.set_position(PhysicalPosition{rounded(args["x"]), rounded(args["y"])}));
        });
}

}  // namespace

// The handlers for events and windows keep a reference to app, so it has to live for as long as
// they can be called.
void install_builtin_operations(GtkApp& app) {
    install_app_operations(app);
    install_event_operations(app);
    install_window_operations(app);
    install_start_dragging(app);
}

}  // namespace deskview
