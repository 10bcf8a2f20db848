// A top-level window hosting one web view of the app's own origin.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../core/result.hpp"

namespace deskview {

struct LogicalSize {
    double width = 0, height = 0;
};
struct PhysicalSize {
    int width = 0, height = 0;
};
struct PhysicalPosition {
    int x = 0, y = 0;
};

// A rectangle of a window's content in logical pixels, its corners rounded to radius.
struct InputArea {
    double x = 0, y = 0, width = 0, height = 0, radius = 0;
};

struct Monitor {
    std::string name;
    PhysicalPosition position;
    PhysicalSize size;
    double scale_factor = 1;
};

// What happens to a window's page that the code serving it may need to follow.
enum class PageEvent {
    NewDocument,  // the page started loading a document: the first, a reload, a navigation
    ProcessGone,  // the web process behind the page ended (it crashed or was killed)
};

struct WindowConfig {
    std::string label;
    std::string path = "/";  // page of the app's origin
    std::string title;
    LogicalSize size{800, 600};
    std::optional<LogicalSize> min_size;
    bool center = false;
    bool visible = true;
    bool decorations = true;
    bool transparent = false;
    bool always_on_top = false;
    bool visible_on_all_workspaces = false;  // sticky: on every workspace
    bool skip_taskbar = false;
    bool resizable = true;
    bool focus = true;
    // A window that starts hidden loads its page when it is first shown, so it costs no web
    // process until somebody needs it.
    bool load_when_shown = false;
    bool shadow = true;  // X11: the window manager draws (or not) the shadow; not settable
};

class Window {
  public:
    virtual ~Window() = default;

    virtual const std::string& label() const = 0;

    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    virtual Result<void> set_focus() = 0;
    virtual Result<bool> is_visible() const = 0;
    virtual Result<bool> is_focused() const = 0;
    virtual Result<std::string> title() const = 0;
    virtual Result<void> set_title(const std::string& title) = 0;

    virtual Result<PhysicalSize> inner_size() const = 0;
    virtual Result<PhysicalSize> outer_size() const = 0;
    virtual Result<PhysicalPosition> outer_position() const = 0;
    // Top-left corner of the content area, frame excluded.
    virtual Result<PhysicalPosition> inner_position() const = 0;
    virtual double scale_factor() const = 0;
    virtual Result<std::optional<Monitor>> current_monitor() const = 0;
    // Monitors of the window's display.
    virtual Result<std::optional<Monitor>> primary_monitor() const = 0;
    virtual Result<std::vector<Monitor>> available_monitors() const = 0;

    virtual Result<void> set_size(LogicalSize size) = 0;
    virtual Result<void> set_size(PhysicalSize size) = 0;
    virtual Result<void> set_position(PhysicalPosition position) = 0;

    // Starts moving the window with the mouse button last pressed in its page (the press
    // must still be held for the move to follow the pointer).
    virtual Result<void> start_dragging() = 0;

    // Asks the window to close; the app's close rule may keep it.
    virtual Result<void> close() = 0;

    // Called once, on the main thread, when the window is destroyed.
    virtual void on_destroyed(std::function<void()> listener) = 0;

    // Called on the main thread for every event of the window's page, until the window is
    // destroyed.
    virtual void on_page_event(std::function<void(PageEvent)> listener) = 0;

    // The floating look: transparent background without shadow, corners rounded to
    // corner_radius logical pixels, present on every workspace. Fails when the window has no
    // native window yet.
    virtual Result<void> apply_floating_look(int corner_radius) = 0;

    // Where the window takes pointer input: the union of areas, or the whole window (inside
    // its rounded corners) for none. Elsewhere clicks go to the window below.
    virtual Result<void> set_input_region(std::optional<std::vector<InputArea>> areas) = 0;

    // The toolkit's own window (a GtkWindow*), for a native dialog modal to it; null once the
    // window is destroyed.
    virtual void* toolkit_window() const = 0;
};

}  // namespace deskview
