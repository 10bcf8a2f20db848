#include "web_view.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "../../core/log.hpp"
#include "../../core/url_scope.hpp"
#include "bridge_script.hpp"

namespace deskview {
namespace {

// Owns a reply until it is answered. Answers run on the main thread; a reply dropped after
// the main loop has ended is leaked rather than released from a foreign thread.
class PendingReply {
  public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context, MainThreadQueue* main)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(GObjectPtr<JSCContext>::ref(context)),
          main_(main) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() {
        if (main_->is_main_thread()) {
            webkit_script_message_reply_unref(reply_);
        } else {
            (void)context_.release();
        }
    }

    // The result crosses as its JSON text, which the page's bridge script parses: WebKit
    // copies a string to the web process at once, while it takes a value apart and builds it
    // again property by property (a third of a second for a history of 10,000 sessions, on
    // this thread, where every window's frames wait for it).
    void answer(const Result<std::string>& text) {
        if (!text) {
            webkit_script_message_reply_return_error_message(reply_, text.error().message.c_str());
            return;
        }
        GObjectPtr<JSCValue> value(jsc_value_new_string(context_.get(), text->c_str()));
        webkit_script_message_reply_return_value(reply_, value.get());
    }

  private:
    WebKitScriptMessageReply* reply_;
    GObjectPtr<JSCContext> context_;
    MainThreadQueue* main_;
};

// The result's text is written, and the result freed, on the thread that replies: a long list
// an operation answers from a worker costs the main thread only the string's way to the page.
// The pending reply moves on to the main thread, where it is released.
Reply reply_on_main(std::shared_ptr<PendingReply> pending, MainThreadQueue* main) {
    return [pending = std::move(pending), main](Result<Json> result) mutable {
        if (!pending) return;  // answered already
        Result<std::string> text =
            result ? Result<std::string>(json_text(*result)) : Result<std::string>(result.error());
        main->post(
            [pending = std::move(pending), text = std::move(text)] { pending->answer(text); });
    };
}

struct UserScriptDeleter {
    void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};

void refuse(WebKitScriptMessageReply* reply, const char* message) {
    webkit_script_message_reply_return_error_message(reply, message);
}

}  // namespace

std::string json_text(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

WebView::WebView(const WebViewHost& host, WebViewOptions options)
    : host_(host), options_(std::move(options)), token_(new_bridge_token()) {
    content_ = GObjectPtr<WebKitUserContentManager>(webkit_user_content_manager_new());
    const std::string allow = options_.origin + "/*";
    const gchar* allow_list[] = {allow.c_str(), nullptr};
    const std::unique_ptr<WebKitUserScript, UserScriptDeleter> script(webkit_user_script_new(
        bridge_script(token_, options_.label).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr));
    webkit_user_content_manager_add_script(content_.get(), script.get());
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content_.get(), kBridgeHandlerName, nullptr);

    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(settings.get(), options_.developer_extras);
    webkit_settings_set_javascript_can_access_clipboard(settings.get(), FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
    // A page is never navigated back to: keeping the previous document alive serves nothing.
    webkit_settings_set_enable_page_cache(settings.get(), FALSE);
    // window.open never opens a window of ours: it reaches the opener through decide-policy,
    // also after an await has used up the click's user gesture.
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), TRUE);

    view_ = GObjectPtr<WebKitWebView>::ref_sink(WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", host_.context, "user-content-manager", content_.get(),
        "website-policies", host_.policies, "settings", settings.get(),
        "is-controlled-by-automation", options_.controlled_by_automation ? TRUE : FALSE, nullptr)));
    if (options_.transparent) set_transparent_background();

    const std::string message_signal =
        std::string("script-message-with-reply-received::") + kBridgeHandlerName;
    connections_.emplace_back(content_.get(), message_signal.c_str(), G_CALLBACK(on_message), this);
    connections_.emplace_back(view_.get(), "load-changed", G_CALLBACK(on_load_changed), this);
    connections_.emplace_back(view_.get(), "decide-policy", G_CALLBACK(on_decide_policy), this);
    connections_.emplace_back(view_.get(), "create", G_CALLBACK(on_create), this);
    connections_.emplace_back(view_.get(), "button-press-event", G_CALLBACK(on_button_press), this);
    connections_.emplace_back(view_.get(), "web-process-terminated",
                              G_CALLBACK(on_web_process_terminated), this);
}

void WebView::load() {
    webkit_web_view_load_uri(view_.get(), (options_.origin + options_.path).c_str());
}

void WebView::run_script(std::string js) {
    if (!committed_) {
        held_scripts_.push_back(std::move(js));
        return;
    }
    webkit_web_view_evaluate_javascript(view_.get(), js.c_str(), static_cast<gssize>(js.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WebView::add_listener(const std::string& event, ListenerId id) {
    listeners_[event].insert(id);
}

bool WebView::remove_listener(const std::string& event, ListenerId id) {
    auto it = listeners_.find(event);
    if (it == listeners_.end() || it->second.erase(id) == 0) return false;
    if (it->second.empty()) listeners_.erase(it);
    return true;
}

bool WebView::listens_to(const std::string& event) const {
    return listeners_.count(event) != 0;
}

void WebView::dispatch_event(const std::string& event, const Json& payload) {
    if (!listens_to(event)) return;
    run_script("window.__DESKVIEW_INTERNALS__.dispatch(" + json_text(event) + "," +
               json_text(payload) + ");");
}

void WebView::set_transparent_background() {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_.get(), &clear);
}

bool WebView::is_own_origin(const char* uri) const {
    return uri != nullptr && url_origin(uri) == options_.origin;
}

namespace {

// Frames without a document of their own origin (an empty frame, srcdoc) hold nothing that
// could reach the bridge.
bool is_inert_document(const char* uri) {
    return uri != nullptr &&
           (std::string_view(uri) == "about:blank" || std::string_view(uri) == "about:srcdoc");
}

}  // namespace

gboolean WebView::on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self) {
    static_cast<WebView*>(self)->handle_message(value, reply);
    return TRUE;
}

namespace {

// A string property of a bridge message, or nullopt when the value is not an object holding a
// string under that name. Reads nothing else of the value.
std::optional<std::string> string_property(JSCValue* message, const char* name) {
    if (!jsc_value_is_object(message)) return std::nullopt;
    GObjectPtr<JSCValue> property(jsc_value_object_get_property(message, name));
    if (!property || !jsc_value_is_string(property.get())) return std::nullopt;
    return take_string(jsc_value_to_string(property.get()));
}

}  // namespace

void WebView::handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
    // The sender comes first, before anything that grows with the message: whatever other
    // frames or pages post is refused unread.
    const auto token = string_property(value, "token");
    if (!token || *token != token_) {
        refuse(reply, "message refused: unknown sender");
        return;
    }
    if (!is_own_origin(webkit_web_view_get_uri(view_.get()))) {
        refuse(reply, "message refused: the page is not of the app's origin");
        return;
    }
    const auto text = string_property(value, "message");
    if (!text) {
        refuse(reply, "message refused: not a JSON object");
        return;
    }
    if (text->size() > kMaxMessageBytes) {
        refuse(reply, kMessageTooLarge);
        return;
    }
    auto parsed = parse_json(*text);
    if (!parsed) {
        refuse(reply, ("message refused: " + parsed.error().message).c_str());
        return;
    }
    Json& message = *parsed;
    if (!message.is_object()) {
        refuse(reply, "message refused: not a JSON object");
        return;
    }
    auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string()) {
        refuse(reply, "message refused: no command name");
        return;
    }
    auto args = message.find("args");
    if (args != message.end() && !args->is_object()) {
        refuse(reply, "message refused: arguments must be an object");
        return;
    }
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value), host_.main);
    // The arguments are moved on: a whole history given to store|set is not copied on its way.
    host_.command(options_.label, cmd->get<std::string>(),
                  args == message.end() ? Json::object() : std::move(*args),
                  reply_on_main(std::move(pending), host_.main));
}

void WebView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto* view = static_cast<WebView*>(self);
    if (event == WEBKIT_LOAD_STARTED) {
        view->committed_ = false;
    } else if (event == WEBKIT_LOAD_COMMITTED) {
        view->committed_ = true;
        // A new document: the previous page's listeners are gone with it.
        view->listeners_.clear();
        std::vector<std::string> held;
        held.swap(view->held_scripts_);
        for (auto& js : held) view->run_script(std::move(js));
    }
}

gboolean WebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self) {
    auto* view = static_cast<WebView*>(self);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const bool own_origin = view->is_own_origin(uri);
    // Ctrl-click on a link elsewhere asks for the system browser, like a new-window link.
    const bool ctrl_click =
        webkit_navigation_action_get_navigation_type(action) ==
            WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
        (webkit_navigation_action_get_modifiers(action) & GDK_CONTROL_MASK) != 0;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || (ctrl_click && !own_origin)) {
        if (uri != nullptr && view->host_.open_external) view->host_.open_external(uri);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // The policy cannot tell frames apart: other origins are refused in every frame.
    if (!own_origin && !is_inert_document(uri)) {
        log(LogLevel::Warn, "webview", std::string("navigation refused: ") + (uri ? uri : ""));
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

// window.open: the URL goes to the opener and no view is made.
GtkWidget* WebView::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
    auto* view = static_cast<WebView*>(self);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri != nullptr && *uri != '\0' && view->host_.open_external) view->host_.open_external(uri);
    return nullptr;
}

gboolean WebView::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
    if (event->type == GDK_BUTTON_PRESS) {
        static_cast<WebView*>(self)->last_press_ =
            ButtonPress{static_cast<int>(event->button), static_cast<int>(event->x_root),
                        static_cast<int>(event->y_root), event->time};
    }
    return FALSE;
}

void WebView::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self) {
    auto* view = static_cast<WebView*>(self);
    log(LogLevel::Error, "webview",
        "web process of window " + view->label() + " ended (reason " +
            std::to_string(static_cast<int>(reason)) + "); reloading");
    view->committed_ = false;
    view->listeners_.clear();
    view->load();
}

}  // namespace deskview
