// One web view of the app's origin: the bridge transport (token, message checks, replies),
// the page's event listeners, scripts held back until the page has committed its load, the
// navigation policy and the last mouse press (for window dragging).
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../../core/command_router.hpp"
#include "../../core/event_bus.hpp"
#include "gobject_ptr.hpp"
#include "main_thread.hpp"
#include "signal_connection.hpp"

namespace deskview {

struct ButtonPress {
    int button = 0;
    int root_x = 0, root_y = 0;  // logical pixels
    std::uint32_t time = 0;
};

struct WebViewOptions {
    std::string label;
    std::string origin;  // "<scheme>://localhost"
    std::string path;    // page of the origin
    bool transparent = false;
    bool controlled_by_automation = false;
    bool developer_extras = false;
};

// What a view needs from the app.
struct WebViewHost {
    WebKitWebContext* context;
    WebKitWebsitePolicies* policies;
    MainThreadQueue* main;
    // A checked message: run the command for the window and answer through reply.
    std::function<void(const std::string& label, const std::string& cmd, Json args, Reply reply)>
        command;
    // A URL the page wants in a new window (or a Ctrl-click): goes to the system opener.
    std::function<void(const std::string& url)> open_external;
};

// The largest message is a whole history saved with store|set. Heavy use for ten years: the
// listening history at 40 sessions a day of about 400 bytes each (an id, times, the sounds and
// three events) is 16 KB a day, 58 MB in 3,650 days; the focus history at 32 timer runs a day
// of about 330 bytes is 39 MB. The limit is twice the larger of the two.
inline constexpr std::size_t kMaxMessageBytes = std::size_t{128} * 1024 * 1024;
inline constexpr const char* kMessageTooLarge = "message refused: larger than 128 MiB";

class WebView {
  public:
    WebView(const WebViewHost& host, WebViewOptions options);
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }
    WebKitWebView* view() const { return view_.get(); }
    const std::string& label() const { return options_.label; }

    // Starts loading the page.
    void load();

    // Evaluates js in the page; held back until the page has committed its load.
    void run_script(std::string js);

    // Listener ids the page registered per event; cleared when the page navigates.
    void add_listener(const std::string& event, ListenerId id);
    bool remove_listener(const std::string& event, ListenerId id);
    bool listens_to(const std::string& event) const;

    // Calls the page's handlers of event when it listens to it.
    void dispatch_event(const std::string& event, const Json& payload);

    std::optional<ButtonPress> last_button_press() const { return last_press_; }

    void set_transparent_background();

  private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
    static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                          gpointer self);

    void handle_message(JSCValue* value, WebKitScriptMessageReply* reply);
    bool is_own_origin(const char* uri) const;

    const WebViewHost& host_;
    WebViewOptions options_;
    std::string token_;
    GObjectPtr<WebKitUserContentManager> content_;
    GObjectPtr<WebKitWebView> view_;
    bool committed_ = false;
    std::vector<std::string> held_scripts_;
    std::map<std::string, std::set<ListenerId>> listeners_;
    std::optional<ButtonPress> last_press_;
    std::vector<SignalConnection> connections_;
};

// Text of the JSON value for embedding in a script (invalid UTF-8 is replaced).
std::string json_text(const Json& value);

}  // namespace deskview
