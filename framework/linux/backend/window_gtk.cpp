/*
 * Wraps one GTK top-level window and the web view inside it, turning calls into GTK requests and
 * GTK signals into callbacks. The constructor configures the widget before realizing it, connects
 * the signals, and then either loads the page or leaves that to the first show() or set_focus().
 * The "destroy" signal sets destroyed_, which turns later operations into error results, so this
 * object can outlive its native window. The window's shape is derived state: corner_radius_ and
 * input_areas_ hold what was asked for, and update_shape() rebuilds the regions from both, again
 * after each size change while either is set.
 */
#include "window_gtk.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "../../core/log.hpp"

namespace deskview {
namespace {

struct CairoSurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
struct CairoRegionDeleter {
    void operator()(cairo_region_t* r) const { cairo_region_destroy(r); }
};

// Rounds to the nearest logical pixel, halves away from zero: 1001 at scale 2 is 500.5 and gives
// 501, which is 1002 physical pixels again. The scale must not be 0.
int to_logical(int physical, int scale) {
    return static_cast<int>(std::lround(static_cast<double>(physical) / scale));
}

using RegionPtr = std::unique_ptr<cairo_region_t, CairoRegionDeleter>;

// Region covering a width x height rectangle with corners rounded to radius.
RegionPtr rounded_region(int width, int height, int radius) {
    // The shape is drawn as a one-bit mask and read back as a region, so each pixel is either in
    // or out. A new image surface starts cleared, which leaves the corners out.
    std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter> surface(
        cairo_image_surface_create(CAIRO_FORMAT_A1, width, height));
    std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(surface.get()));
    // At most half the shorter side, or the arcs would overlap: 100 x 40 with radius 30 gets r =
    // 20, and the short ends become half circles.
    const double r = std::min<double>(radius, std::min(width, height) / 2.0);
    const double half_pi = std::numbers::pi / 2;
    cairo_new_sub_path(cr.get());
    // The arcs run clockwise from the top right corner, as y points down. Cairo joins each arc to
    // the end of the one before with a line, so the straight edges need no calls of their own.
    cairo_arc(cr.get(), width - r, r, r, -half_pi, 0);
    cairo_arc(cr.get(), width - r, height - r, r, 0, half_pi);
    cairo_arc(cr.get(), r, height - r, r, half_pi, 2 * half_pi);
    cairo_arc(cr.get(), r, r, r, 2 * half_pi, 3 * half_pi);
    cairo_close_path(cr.get());
    cairo_fill(cr.get());
    // Pending drawing has to reach the surface's memory before its pixels are read below.
    cairo_surface_flush(surface.get());
    return RegionPtr(gdk_cairo_region_create_from_surface(surface.get()));
}

// The pixels the areas touch: each area grows outwards to whole pixels.
RegionPtr areas_region(const std::vector<InputArea>& areas) {
    RegionPtr region(cairo_region_create());
    for (const InputArea& area : areas) {
        // Both edges are rounded, not the size: x = 10.6 with width 20.6 ends at 31.2, so it
        // covers pixels 10 to 32, a width of 22. Rounding the width alone would give 21 and lose
        // the last column.
        const int left = static_cast<int>(std::floor(area.x));
        const int top = static_cast<int>(std::floor(area.y));
        const int width = static_cast<int>(std::ceil(area.x + area.width)) - left;
        const int height = static_cast<int>(std::ceil(area.y + area.height)) - top;
        // An area without width at x = 10 gives 10 - 10 = 0 and adds nothing.
        if (width <= 0 || height <= 0) continue;
        // Both sizes are at least 1 here, so the upper bound is never below the lower one, which
        // std::clamp requires.
        const double radius = std::clamp(area.radius, 0.0, std::min(width, height) / 2.0);
        RegionPtr part = rounded_region(width, height, static_cast<int>(std::lround(radius)));
        // The mask was drawn at the origin, so it is moved to its place before it is merged.
        // Overlapping areas simply join, and an empty list leaves the region empty.
        cairo_region_translate(part.get(), left, top);
        cairo_region_union(region.get(), part.get());
    }
    return region;
}

}  // namespace

// GDK reports the geometry in logical pixels, so position and size are both multiplied by the
// monitor's own scale: 1920 x 1080 at scale 2 becomes 3840 x 2160.
Monitor describe_monitor(GdkMonitor* monitor) {
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(monitor, &geometry);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    // GDK may know no model, and a std::string cannot be built from a null pointer.
    return Monitor{model ? model : "",
                   {geometry.x * scale, geometry.y * scale},
                   {geometry.width * scale, geometry.height * scale},
                   static_cast<double>(scale)};
}

// GTK itself owns the first reference to a new toplevel and drops it on destruction, which is why
// window_ is made with ref() and not from the bare pointer.
GtkWindowImpl::GtkWindowImpl(const WindowConfig& config, std::unique_ptr<WebView> web_view,
                             std::function<bool(GtkWindowImpl&)> keep_on_close_request)
    : label_(config.label),
      resizable_(config.resizable),
      web_view_(std::move(web_view)),
      keep_on_close_request_(std::move(keep_on_close_request)),
      window_(GObjectPtr<GtkWidget>::ref(gtk_window_new(GTK_WINDOW_TOPLEVEL))) {
    GtkWindow* window = GTK_WINDOW(window_.get());
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_resizable(window, config.resizable);
    // GTK sizes a fixed-size window by its request, and ignores the default size.
    const int width = static_cast<int>(std::lround(config.size.width));
    const int height = static_cast<int>(std::lround(config.size.height));
    if (config.resizable) {
        gtk_window_set_default_size(window, width, height);
    } else {
        gtk_widget_set_size_request(window_.get(), width, height);
    }
    if (config.min_size) {
        GdkGeometry hints{};
        hints.min_width = static_cast<int>(std::lround(config.min_size->width));
        hints.min_height = static_cast<int>(std::lround(config.min_size->height));
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_decorated(window, config.decorations);
    if (config.transparent) {
        // The visual has to be chosen before the window is realized further down. Lacking one is
        // not an error: the window is still built, only opaque.
        if (!use_rgba_visual()) {
            log(LogLevel::Warn, "window", "no RGBA visual: window " + label_ + " stays opaque");
        }
        make_see_through();
    }
    gtk_window_set_keep_above(window, config.always_on_top);
    // Set before the first map, so the window asks for every workspace in its initial state
    // (a stick request on a mapped window is a message that only a window manager acts on).
    if (config.visible_on_all_workspaces) gtk_window_stick(window);
    gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
    gtk_window_set_skip_pager_hint(window, config.skip_taskbar);
    gtk_window_set_focus_on_map(window, config.focus);

    gtk_container_add(GTK_CONTAINER(window), web_view_->widget());
    // Showing a window does not show its children, so the web view is shown here, whether or not
    // the window itself is.
    gtk_widget_show(web_view_->widget());

    // The handlers receive a bare pointer to this object, so the connections must not outlive it;
    // connections_ keeps them for the destructor to drop first.
    connections_.emplace_back(window_.get(), "delete-event", G_CALLBACK(on_delete), this);
    connections_.emplace_back(window_.get(), "destroy", G_CALLBACK(on_destroy), this);
    connections_.emplace_back(window_.get(), "size-allocate", G_CALLBACK(on_size_allocate), this);
    connections_.emplace_back(web_view_->view(), "load-changed", G_CALLBACK(on_load_changed), this);
    connections_.emplace_back(web_view_->view(), "web-process-terminated",
                              G_CALLBACK(on_web_process_terminated), this);
    // Pages cannot close windows; a WebDriver client ending its session can.
    if (webkit_web_view_is_controlled_by_automation(web_view_->view())) {
        connections_.emplace_back(web_view_->view(), "close", G_CALLBACK(on_automation_close),
                                  this);
    }

    // A native window from the start, so hidden windows can be measured and styled.
    gtk_widget_realize(window_.get());
    if (config.visible) gtk_widget_show(window_.get());
    // A visible window loads now, and so does a hidden one by default, in the background. Only a
    // hidden window with load_when_shown waits, and load_pending_page() then does the loading.
    if (config.visible || !config.load_when_shown) {
        web_view_->load();
    } else {
        load_pending_ = true;
    }
}

GtkWindowImpl::~GtkWindowImpl() {
    // Disconnecting comes first, so destroying the widget below does not call on_destroy() on an
    // object being torn down. As a result, on_destroyed() listeners are not told when the object
    // is deleted while its window still exists.
    connections_.clear();
    if (!destroyed_) gtk_widget_destroy(window_.get());
}

// The "destroy" signal runs on_destroy() during this call, so the flag is set and the listeners
// have run when it returns. A second call does nothing.
void GtkWindowImpl::destroy() {
    if (!destroyed_) gtk_widget_destroy(window_.get());
}

gboolean GtkWindowImpl::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    // TRUE stops the event and keeps the window; FALSE lets GTK's default handler destroy it.
    // Without a callback the window closes.
    return window->keep_on_close_request_ && window->keep_on_close_request_(*window) ? TRUE : FALSE;
}

void GtkWindowImpl::on_destroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    // GTK can emit "destroy" more than once for a widget, and the listeners must run once.
    if (window->destroyed_) return;
    // Set before the listeners run, so one that calls back into this window gets an error result
    // and cannot start the destruction again.
    window->destroyed_ = true;
    std::vector<std::function<void()>> listeners;
    // The list is moved to a local one, so the loop below no longer touches the window object.
    listeners.swap(window->destroyed_listeners_);
    for (auto& listener : listeners) listener();
}

void GtkWindowImpl::on_size_allocate(GtkWidget*, GdkRectangle*, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    // The regions are cut for one size and would be stale after a resize. A plain rectangular
    // window that takes clicks everywhere needs none.
    if (window->corner_radius_ > 0 || window->input_areas_) window->update_shape();
}

// Goes straight to destroy(), so keep_on_close_request_ is not asked, unlike close(), which leads
// through on_delete().
void GtkWindowImpl::on_automation_close(WebKitWebView*, gpointer self) {
    static_cast<GtkWindowImpl*>(self)->destroy();
}

void GtkWindowImpl::on_destroyed(std::function<void()> listener) {
    // The moment to report has passed, so a late listener is dropped without being called.
    if (destroyed_) return;
    destroyed_listeners_.push_back(std::move(listener));
}

void GtkWindowImpl::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    // The later stages of the same load (redirected, committed, finished) are ignored, so
    // listeners hear of a load once, at its start.
    if (event == WEBKIT_LOAD_STARTED)
        static_cast<GtkWindowImpl*>(self)->tell_page_listeners(PageEvent::NewDocument);
}

void GtkWindowImpl::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                              gpointer self) {
    static_cast<GtkWindowImpl*>(self)->tell_page_listeners(PageEvent::ProcessGone);
}

// These listeners stay registered and hear each event, unlike those of on_destroyed(), which run
// once.
void GtkWindowImpl::on_page_event(std::function<void(PageEvent)> listener) {
    if (destroyed_) return;
    page_listeners_.push_back(std::move(listener));
}

void GtkWindowImpl::tell_page_listeners(PageEvent event) {
    // A listener may add another; that one hears the next event.
    const auto listeners = page_listeners_;
    for (const auto& listener : listeners) listener(event);
}

// The pointer is borrowed from GTK and is good only while the window stays realized:
// use_rgba_visual() can replace the native window, so callers fetch it afresh.
Result<GdkWindow*> GtkWindowImpl::native() const {
    if (destroyed_) return make_error("window " + label_ + " is destroyed");
    GdkWindow* native = gtk_widget_get_window(window_.get());
    if (native == nullptr) return make_error("window " + label_ + " has no native window");
    return native;
}

Result<void> GtkWindowImpl::show() {
    if (destroyed_) return make_error("window " + label_ + " is destroyed");
    // The move has to come before the widget is shown, or the window would first appear at the
    // place the window manager picks.
    load_pending_page();
    restore_hidden_position();
    gtk_widget_show(window_.get());
    return {};
}

Result<void> GtkWindowImpl::hide() {
    if (destroyed_) return make_error("window " + label_ + " is destroyed");
    // Only a visible window has its place noted, so hiding twice keeps the first note, and a
    // set_position() made while hidden is not overwritten.
    if (gtk_widget_get_visible(window_.get())) {
        int x = 0, y = 0;
        gtk_window_get_position(GTK_WINDOW(window_.get()), &x, &y);
        hidden_at_ = std::pair{x, y};
    }
    gtk_widget_hide(window_.get());
    return {};
}

// A window configured to load when shown loads its page on the first path that shows it.
void GtkWindowImpl::load_pending_page() {
    if (!load_pending_) return;
    load_pending_ = false;
    web_view_->load();
}

// GTK maps a window it hid again without a position, and a window manager then places it
// anew (often in the middle of the screen); it comes back where it was instead.
void GtkWindowImpl::restore_hidden_position() {
    // Showing a window that is already visible must not move it. The note is used once; the next
    // hide() makes a new one.
    if (!hidden_at_ || gtk_widget_get_visible(window_.get())) return;
    gtk_window_move(GTK_WINDOW(window_.get()), hidden_at_->first, hidden_at_->second);
    hidden_at_.reset();
}

Result<void> GtkWindowImpl::set_focus() {
    if (destroyed_) return make_error("window " + label_ + " is destroyed");
    // Presenting a hidden window shows it, so it loads its page and comes back as on show().
    load_pending_page();
    restore_hidden_position();
    gtk_window_present(GTK_WINDOW(window_.get()));
    return {};
}

Result<bool> GtkWindowImpl::is_visible() const {
    if (destroyed_) return make_error("window " + label_ + " is destroyed");
    // This is GTK's own flag for the widget: a window covered by others still counts as visible.
    return static_cast<bool>(gtk_widget_get_visible(window_.get()));
}

Result<bool> GtkWindowImpl::is_focused() const {
    if (destroyed_) return make_error("window " + label_ + " is destroyed");
    return static_cast<bool>(gtk_window_is_active(GTK_WINDOW(window_.get())));
}

Result<std::string> GtkWindowImpl::title() const {
    if (destroyed_) return make_error("window " + label_ + " is destroyed");
    const char* title = gtk_window_get_title(GTK_WINDOW(window_.get()));
    return std::string(title ? title : "");
}

Result<void> GtkWindowImpl::set_title(const std::string& title) {
    if (destroyed_) return make_error("window " + label_ + " is destroyed");
    gtk_window_set_title(GTK_WINDOW(window_.get()), title.c_str());
    return {};
}

// Returns a plain number, so unlike its neighbours it has no way to report a destroyed window.
double GtkWindowImpl::scale_factor() const {
    return gtk_widget_get_scale_factor(window_.get());
}

Result<PhysicalSize> GtkWindowImpl::inner_size() const {
    if (destroyed_) return make_error("window " + label_ + " is destroyed");
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window_.get()), &width, &height);
    // GTK gives the size in logical pixels, without the window manager's frame: 800 x 600 at scale
    // 2 becomes 1600 x 1200.
    const int scale = gtk_widget_get_scale_factor(window_.get());
    return PhysicalSize{width * scale, height * scale};
}

Result<PhysicalSize> GtkWindowImpl::outer_size() const {
    auto native_window = native();
    if (!native_window) return native_window.error();
    GdkRectangle frame{};
    // The frame extents include the title bar and borders that the window manager adds, which
    // inner_size() leaves out.
    gdk_window_get_frame_extents(*native_window, &frame);
    const int scale = gtk_widget_get_scale_factor(window_.get());
    return PhysicalSize{frame.width * scale, frame.height * scale};
}

Result<PhysicalPosition> GtkWindowImpl::outer_position() const {
    auto native_window = native();
    if (!native_window) return native_window.error();
    GdkRectangle frame{};
    gdk_window_get_frame_extents(*native_window, &frame);
    const int scale = gtk_widget_get_scale_factor(window_.get());
    return PhysicalPosition{frame.x * scale, frame.y * scale};
}

Result<PhysicalPosition> GtkWindowImpl::inner_position() const {
    auto native_window = native();
    if (!native_window) return native_window.error();
    int x = 0, y = 0;
    // The origin is the content's top left corner on the screen, so it differs from
    // outer_position() by the frame's left and top edges.
    gdk_window_get_origin(*native_window, &x, &y);
    const int scale = gtk_widget_get_scale_factor(window_.get());
    return PhysicalPosition{x * scale, y * scale};
}

Result<std::optional<Monitor>> GtkWindowImpl::current_monitor() const {
    auto native_window = native();
    if (!native_window) return native_window.error();
    GdkMonitor* monitor =
        gdk_display_get_monitor_at_window(gdk_window_get_display(*native_window), *native_window);
    // No monitor is a valid answer, given as an empty optional; an error means that the window
    // could not be asked.
    if (monitor == nullptr) return std::optional<Monitor>();
    return std::optional<Monitor>(describe_monitor(monitor));
}

Result<std::optional<Monitor>> GtkWindowImpl::primary_monitor() const {
    if (destroyed_) return make_error("window " + label_ + " is destroyed");
    GdkDisplay* display = gtk_widget_get_display(window_.get());
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // X servers without RandR output priorities mark none as primary: the first one is.
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    if (monitor == nullptr) return std::optional<Monitor>();
    return std::optional<Monitor>(describe_monitor(monitor));
}

Result<std::vector<Monitor>> GtkWindowImpl::available_monitors() const {
    if (destroyed_) return make_error("window " + label_ + " is destroyed");
    GdkDisplay* display = gtk_widget_get_display(window_.get());
    std::vector<Monitor> monitors;
    monitors.reserve(gdk_display_get_n_monitors(display));
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        monitors.push_back(describe_monitor(gdk_display_get_monitor(display, i)));
    }
    return monitors;
}

Result<void> GtkWindowImpl::set_size(LogicalSize size) {
    if (destroyed_) return make_error("window " + label_ + " is destroyed");
    if (size.width <= 0 || size.height <= 0) return make_error("window size must be positive");
    const int width = static_cast<int>(std::lround(size.width));
    const int height = static_cast<int>(std::lround(size.height));
    // A fixed-size window follows its size request, so that has to change too. For a resizable one
    // the request would act as a minimum, and the user could no longer shrink the window below it.
    if (!resizable_) gtk_widget_set_size_request(window_.get(), width, height);
    gtk_window_resize(GTK_WINDOW(window_.get()), width, height);
    return {};
}

// Leaves the destroyed and positive checks to the logical overload. At scale 2, 1601 x 1200
// becomes 801 x 600.
Result<void> GtkWindowImpl::set_size(PhysicalSize size) {
    const int scale = gtk_widget_get_scale_factor(window_.get());
    return set_size(LogicalSize{static_cast<double>(to_logical(size.width, scale)),
                                static_cast<double>(to_logical(size.height, scale))});
}

Result<void> GtkWindowImpl::set_position(PhysicalPosition position) {
    if (destroyed_) return make_error("window " + label_ + " is destroyed");
    hidden_at_.reset();  // an explicit place wins over the one it was hidden at
    const int scale = gtk_widget_get_scale_factor(window_.get());
    gtk_window_move(GTK_WINDOW(window_.get()), to_logical(position.x, scale),
                    to_logical(position.y, scale));
    return {};
}

Result<void> GtkWindowImpl::start_dragging() {
    if (destroyed_) return make_error("window " + label_ + " is destroyed");
    // The window manager takes over the pointer for the move and needs the button, the screen
    // position and the time of the press that started it, so a drag cannot begin without one.
    auto press = web_view_->last_button_press();
    if (!press) return make_error("no mouse press in window " + label_ + " to drag from");
    gtk_window_begin_move_drag(GTK_WINDOW(window_.get()), press->button, press->root_x,
                               press->root_y, press->time);
    return {};
}

Result<void> GtkWindowImpl::close() {
    if (destroyed_) return make_error("window " + label_ + " is destroyed");
    // This only asks: GTK sends the window a delete event later, and on_delete() decides. Success
    // therefore does not mean that the window is gone.
    gtk_window_close(GTK_WINDOW(window_.get()));
    return {};
}

bool GtkWindowImpl::use_rgba_visual() {
    GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_.get()));
    if (rgba == nullptr) return false;
    if (gtk_widget_get_visual(window_.get()) == rgba) return true;
    // The visual is fixed when the native window is made: make it again.
    const bool realized = gtk_widget_get_realized(window_.get());
    const bool visible = gtk_widget_get_visible(window_.get());
    if (visible) gtk_widget_hide(window_.get());
    if (realized) gtk_widget_unrealize(window_.get());
    gtk_widget_set_visual(window_.get(), rgba);
    if (realized) gtk_widget_realize(window_.get());
    if (visible) gtk_widget_show(window_.get());
    return true;
}

// The window draws nothing of its own, so the web view's transparent pixels show what lies
// beneath. Nothing else clears the window between frames: a web view drawing over the
// previous frame keeps whatever the page no longer covers (when GTK paints through GL, for
// one), so every draw starts from a transparent window.
void GtkWindowImpl::make_see_through() {
    // Stops GTK from painting the theme's background behind the web view.
    gtk_widget_set_app_paintable(window_.get(), TRUE);
    web_view_->set_transparent_background();
    // Both the constructor and apply_floating_look() can get here, and the draw handler must be
    // connected once.
    if (see_through_) return;
    see_through_ = true;
    connections_.emplace_back(window_.get(), "draw", G_CALLBACK(clear_before_drawing), nullptr);
}

gboolean GtkWindowImpl::clear_before_drawing(GtkWidget*, cairo_t* cr, gpointer) {
    cairo_save(cr);
    // SOURCE replaces the pixels, alpha included; with the default operator, painting a fully
    // transparent colour would change nothing. The save and restore keep this operator from
    // reaching the web view's drawing.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    return FALSE;  // the web view draws next
}

void GtkWindowImpl::update_shape() {
    const int width = gtk_widget_get_allocated_width(window_.get());
    const int height = gtk_widget_get_allocated_height(window_.get());
    // A widget has a 1 x 1 allocation until its first layout. The shape is then left for
    // on_size_allocate() to make.
    if (width <= 1 || height <= 1) return;
    const cairo_rectangle_int_t whole{0, 0, width, height};
    RegionPtr shape = corner_radius_ > 0 ? rounded_region(width, height, corner_radius_)
                                         : RegionPtr(cairo_region_create_rectangle(&whole));
    if (corner_radius_ > 0) gtk_widget_shape_combine_region(window_.get(), shape.get());
    if (!input_areas_) {
        // With no areas and no rounding, a null region removes any earlier input shape, so the
        // whole window takes clicks again.
        gtk_widget_input_shape_combine_region(window_.get(),
                                              corner_radius_ > 0 ? shape.get() : nullptr);
        return;
    }
    RegionPtr input = areas_region(*input_areas_);
    // Keeps the areas within the window and out of its cut-off corners. An empty list of areas
    // gives an empty region, so clicks pass through everywhere, which is not the same as having no
    // list.
    cairo_region_intersect(input.get(), shape.get());
    gtk_widget_input_shape_combine_region(window_.get(), input.get());
}

Result<void> GtkWindowImpl::apply_floating_look(int corner_radius) {
    // Used only as a check that a native window exists: use_rgba_visual() may replace it, so the
    // pointer is not kept for later.
    auto native_window = native();
    if (!native_window) return native_window.error();
    GtkWindow* window = GTK_WINDOW(window_.get());
    if (!use_rgba_visual()) {
        log(LogLevel::Warn, "window", "no RGBA visual: the floating look stays opaque");
    }
    make_see_through();
    gtk_window_set_decorated(window, FALSE);
    gtk_window_set_keep_above(window, TRUE);
    gtk_window_stick(window);
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_skip_pager_hint(window, TRUE);
    // A negative radius counts as 0, which means square corners.
    corner_radius_ = std::max(corner_radius, 0);
    if (corner_radius_ > 0) update_shape();
    return {};
}

Result<void> GtkWindowImpl::set_input_region(std::optional<std::vector<InputArea>> areas) {
    if (destroyed_) return make_error("window " + label_ + " is destroyed");
    input_areas_ = std::move(areas);
    // No resize need follow, so the new areas are applied at once.
    update_shape();
    return {};
}

}  // namespace deskview
