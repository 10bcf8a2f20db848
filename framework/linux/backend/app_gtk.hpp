// The GTK application behind deskview::App: owns the web context, the windows by label, the
// main-thread queue and the event loop.
#pragma once

#include <glib.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app.hpp"
#include "gobject_ptr.hpp"
#include "main_thread.hpp"
#include "signal_connection.hpp"
#include "web_view.hpp"
#include "window_gtk.hpp"

namespace deskview {

// Keeps the whole application state in one object and lets the App interface hand out references
// to it, so those references are good for as long as this object lives. The static functions are C
// callbacks that get the object back through their self pointer. Members are destroyed in the
// reverse of their order here: connections_ goes first, then the loop, the windows and the WebKit
// context, and config_ goes last. Moving a member therefore changes what the destructors of the
// others can still use.
class GtkApp final : public App {
  public:
    explicit GtkApp(AppConfig config);  // GTK must be initialised
    ~GtkApp() override;

    const AppConfig& config() const override { return config_; }
    StateRegistry& state() override { return state_; }
    CommandRouter& commands() override { return commands_; }
    EventBus& events() override { return events_; }
    // Dereferences without a check, so it may be called while runtime_ holds a runtime and at no
    // other time.
    AsyncRuntime& runtime() override { return *runtime_; }

    Window* window(std::string_view label) override { return gtk_window(label); }
    Result<Window*> create_window(const WindowConfig& config) override;
    void on_close_requested(std::function<bool(Window&)> rule) override;
    bool run_on_main(std::function<void()> fn) override;
    void run_after(std::chrono::milliseconds delay, std::function<void()> fn) override;
    void emit(const std::string& event, const Json& payload) override;
    void emit_to(const std::string& label, const std::string& event, const Json& payload) override;
    void emit_until_heard(const std::string& event, const Json& payload) override;
    void set_external_url_handler(std::function<void(const std::string&)> handler) override;
    void on_exit(std::function<void()> listener) override;
    Result<int> run(std::function<Result<void>(App&)> setup) override;
    void exit(int status) override;
    void restart() override;

    GtkWindowImpl* gtk_window(std::string_view label);
    std::vector<GtkWindowImpl*> windows();
    // Hands out the current value and then steps it: the first call gives 1, the second 2. The
    // counter has no lock.
    ListenerId next_listener_id() { return next_listener_id_++; }
    // Main thread: a page of window label started listening to event.
    void on_page_listening(const std::string& label, const std::string& event);

  private:
    // A GMainLoop is reference counted by GLib, so the unique_ptr must drop a reference instead of
    // deleting.
    struct LoopDeleter {
        void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
    };

    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                      gpointer self);
    static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer self);
    static gboolean reap_retired(gpointer self);
    static gboolean end_loop(gpointer self);

    void quit_loop(int status);
    void forget_window(const std::string& label);
    void shut_down_runtime();

    AppConfig config_;
    StateRegistry state_;
    CommandRouter commands_;
    EventBus events_;
    // Declared after the state, commands and events, so it is destroyed before them.
    std::unique_ptr<AsyncRuntime> runtime_;
    MainThreadQueue main_;
    GObjectPtr<WebKitWebContext> context_;
    GObjectPtr<WebKitWebsitePolicies> policies_;
    WebViewHost host_;
    // std::less<> lets a string_view label be looked up without building a std::string first.
    std::map<std::string, std::unique_ptr<GtkWindowImpl>, std::less<>> windows_;
    std::vector<std::unique_ptr<GtkWindowImpl>> retired_;  // destroyed, freed from an idle
    // GLib source ids are greater than zero, which leaves 0 free to mean that nothing is
    // scheduled.
    unsigned reap_source_ = 0;
    unsigned end_loop_source_ = 0;  // the closed pages' grace before the loop ends
    std::function<bool(Window&)> close_rule_;
    std::function<void(const std::string&)> external_url_handler_;
    std::vector<std::function<void()>> exit_listeners_;
    std::unique_ptr<GMainLoop, LoopDeleter> loop_;
    ListenerId next_listener_id_ = 1;
    std::map<std::string, Json, std::less<>> unheard_events_;  // main thread only
    bool quitting_ = false;  // exit asked for; windows are being destroyed
    int exit_status_ = 0;
    // Atomic, unlike quitting_ and exit_status_, so it alone of the three may be touched from
    // several threads without a lock.
    std::atomic<bool> restart_requested_ = false;
    std::vector<std::string> restart_argv_;
    std::string restart_executable_;
    std::vector<SignalConnection> connections_;
};

// Registers the app|, event| and window| operations of the bridge.
void install_builtin_operations(GtkApp& app);

}  // namespace deskview
