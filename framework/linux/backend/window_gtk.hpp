// The GTK window behind deskview::Window: a GtkWindow holding one WebView.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "gobject_ptr.hpp"
#include "signal_connection.hpp"
#include "web_view.hpp"
#include "window.hpp"

namespace deskview {

class GtkWindowImpl final : public Window {
  public:
    // keep_on_close_request answers a close request: true keeps the window.
    GtkWindowImpl(const WindowConfig& config, std::unique_ptr<WebView> web_view,
                  std::function<bool(GtkWindowImpl&)> keep_on_close_request);
    ~GtkWindowImpl() override;

    const std::string& label() const override { return label_; }
    Result<void> show() override;
    Result<void> hide() override;
    Result<void> set_focus() override;
    Result<bool> is_visible() const override;
    Result<bool> is_focused() const override;
    Result<std::string> title() const override;
    Result<void> set_title(const std::string& title) override;
    Result<PhysicalSize> inner_size() const override;
    Result<PhysicalSize> outer_size() const override;
    Result<PhysicalPosition> outer_position() const override;
    Result<PhysicalPosition> inner_position() const override;
    double scale_factor() const override;
    Result<std::optional<Monitor>> current_monitor() const override;
    Result<std::optional<Monitor>> primary_monitor() const override;
    Result<std::vector<Monitor>> available_monitors() const override;
    Result<void> set_size(LogicalSize size) override;
    Result<void> set_size(PhysicalSize size) override;
    Result<void> set_position(PhysicalPosition position) override;
    Result<void> start_dragging() override;
    Result<void> close() override;
    void on_destroyed(std::function<void()> listener) override;
    void on_page_event(std::function<void(PageEvent)> listener) override;
    Result<void> apply_floating_look(int corner_radius) override;
    Result<void> set_input_region(std::optional<std::vector<InputArea>> areas) override;
    void* toolkit_window() const override { return destroyed_ ? nullptr : window_.get(); }

    WebView& web_view() { return *web_view_; }
    // For dialogs that stay above the window (a file chooser).
    GtkWindow* gtk_window() const { return GTK_WINDOW(window_.get()); }
    bool destroyed() const { return destroyed_; }
    // Destroys the native window at once, without asking the close rule.
    void destroy();

  private:
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static void on_size_allocate(GtkWidget*, GdkRectangle*, gpointer self);
    static void on_automation_close(WebKitWebView*, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                          gpointer self);
    void tell_page_listeners(PageEvent event);
    static gboolean clear_before_drawing(GtkWidget*, cairo_t* cr, gpointer);

    Result<GdkWindow*> native() const;
    bool use_rgba_visual();
    void make_see_through();
    void update_shape();
    void load_pending_page();
    void restore_hidden_position();

    std::string label_;
    bool resizable_;
    std::unique_ptr<WebView> web_view_;
    std::function<bool(GtkWindowImpl&)> keep_on_close_request_;
    GObjectPtr<GtkWidget> window_;
    std::vector<std::function<void()>> destroyed_listeners_;
    std::vector<std::function<void(PageEvent)>> page_listeners_;
    bool destroyed_ = false;
    bool load_pending_ = false;  // load_when_shown: the page waits for the first show
    bool see_through_ = false;   // transparent: cleared before every draw
    int corner_radius_ = 0;      // > 0 once the floating look is applied
    std::optional<std::vector<InputArea>> input_areas_;  // none: the whole window
    std::optional<std::pair<int, int>> hidden_at_;       // logical position when last hidden
    std::vector<SignalConnection> connections_;
};

// A monitor's geometry in physical pixels.
Monitor describe_monitor(GdkMonitor* monitor);

}  // namespace deskview
