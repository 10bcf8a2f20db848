// Desktop notifications on org.freedesktop.Notifications. Every call to the server is
// asynchronous with a timeout, so a server that hangs or answers slowly holds up neither the
// main thread nor the page; the page's call is answered as soon as it is queued.
#include <gio/gio.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../../core/log.hpp"
#include "app.hpp"
#include "gobject_ptr.hpp"
#include "notifications_facility.hpp"

namespace deskview {
namespace {

// Queues each page's notification under its tag and sends it over the session bus, one call at a
// time per tag, so that a later one replaces the earlier on screen. A request waits in its slot
// until the server's capabilities are known and the tag's previous call has been answered; the
// reply records the server's id and sends whatever has come in since. Signals from the server are
// matched by that id and go back to the window that asked, as events or by raising it. Replies
// hold a weak reference to the notifier, while the signal and name-watch callbacks use a bare
// pointer, which the destructor must unregister.
constexpr const char* kServer = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kSource = "deskview::notifications";
// Long enough for a busy desktop, short enough that a hung server does not hold a notification
// (and the ones queued behind it) for ever.
constexpr int kCallTimeoutMs = 10000;
// Reserved for the click on the notification itself: read_actions refuses it from pages, so
// on_action can tell that click from a page's own action.
constexpr const char* kClickAction = "default";

struct Action {
    std::string id;
    std::string label;
};

// The window label is kept with the text because clicks and closings are reported to the window
// that made the request.
struct Request {
    std::string window_label;
    std::string summary;
    std::string body;
    std::vector<Action> actions;
};

class Notifier : public std::enable_shared_from_this<Notifier> {
  public:
    Notifier(App& app, GObjectPtr<GDBusConnection> bus)
        : app_(app), bus_(std::move(bus)), cancel_(g_cancellable_new()) {}

    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    // Cancelling does not free the pending calls here: their callbacks still run later, find the
    // weak owner expired and free their own Pending. The watch and the subscriptions carry a bare
    // this, so they have to be removed before the object is gone.
    ~Notifier() {
        g_cancellable_cancel(cancel_.get());
        if (watch_ != 0) g_bus_unwatch_name(watch_);
        for (const guint subscription : subscriptions_) {
            g_dbus_connection_signal_unsubscribe(bus_.get(), subscription);
        }
    }

    void start() {
        watch_ = g_bus_watch_name_on_connection(bus_.get(), kServer, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                nullptr, &Notifier::on_vanished, this, nullptr);
        // Matching on the server's well-known name, GDBus delivers only the signals of the
        // name's current owner: no other client can invoke an action or close a notification.
        for (const char* member : {"ActionInvoked", "NotificationClosed"}) {
            subscriptions_.push_back(g_dbus_connection_signal_subscribe(
                bus_.get(), kServer, kServer, member, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                &Notifier::on_signal, this, nullptr));
        }
    }

    void notify(const std::string& tag, Request request) {
        // Overwrites a request still waiting. With three quick calls for one tag, the first is
        // sent, the second is replaced while the first is in flight, and the third goes out after
        // the reply.
        slots_[tag].waiting = std::move(request);
        pump(tag);
    }

  private:
    // The notifications of one tag: the server's id of the last one, and the newest request
    // that waits for the call before it (only the newest is worth showing).
    struct Slot {
        // Sent as the id to replace; 0 asks the server for a new notification.
        std::uint32_t id = 0;
        bool in_flight = false;
        std::optional<Request> waiting;
    };
    // What a signal needs to find its way back, since the server names only the id.
    struct Shown {
        std::string tag;
        std::string window_label;
        std::vector<std::string> action_ids;
    };
    // Asking keeps several tags from each starting a GetCapabilities call; the one reply serves
    // all of them.
    enum class Capabilities { Unknown, Asking, Known };

    // The state an async reply needs; the notifier may be gone when it arrives.
    struct Pending {
        std::weak_ptr<Notifier> owner;
        std::string tag;
        Request request;
    };

    // Sends the tag's waiting request if nothing stands in the way. It may be called at any time:
    // with a call in flight or nothing waiting it does nothing, and on_notified calls it again
    // after each reply.
    void pump(const std::string& tag) {
        Slot& slot = slots_[tag];
        if (slot.in_flight || !slot.waiting) return;
        if (capabilities_ != Capabilities::Known) {
            // The request stays in its slot; on_capabilities sends it through pump_all once the
            // answer is in.
            ask_capabilities();
            return;
        }
        send(tag, slot);
    }

    // Calls send directly, so the capabilities must be known. send neither adds nor removes slots,
    // which keeps this iteration valid.
    void pump_all() {
        for (auto& [tag, slot] : slots_) {
            if (!slot.in_flight && slot.waiting) send(tag, slot);
        }
    }

    void ask_capabilities() {
        if (capabilities_ == Capabilities::Asking) return;
        capabilities_ = Capabilities::Asking;
        // Ownership passes through the C callback as a raw pointer, and on_capabilities takes it
        // back. The tag and request stay empty because the question concerns no single
        // notification.
        auto* pending = new Pending{weak_from_this(), {}, {}};
        g_dbus_connection_call(bus_.get(), kServer, kPath, kServer, "GetCapabilities", nullptr,
                               G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                               cancel_.get(), &Notifier::on_capabilities, pending);
    }

    static void on_capabilities(GObject* source, GAsyncResult* result, gpointer data) {
        // Taken over first, so that every early return below frees it.
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GErrorPtr error;
        GVariantPtr answer(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, GErrorOut(error)));
        auto self = pending->owner.lock();
        if (!self) return;
        if (!answer) {
            // Back to Unknown rather than Asking, or ask_capabilities would return early from then
            // on and nothing would be sent again.
            self->capabilities_ = Capabilities::Unknown;
            self->turned_off(error_message(error));
            // Nothing can be shown now; the next notification asks again.
            for (auto& entry : self->slots_) entry.second.waiting.reset();
            return;
        }
        gchar** raw_names = nullptr;
        // The ^as format hands over a newly allocated array with its strings, which names then
        // frees.
        g_variant_get(answer.get(), "(^as)", &raw_names);
        const GStrvPtr names(raw_names);
        // Cleared first, because a server that has taken over the name may lack what the previous
        // one had.
        self->supports_actions_ = false;
        for (gchar** name = names.get(); name && *name; ++name) {
            if (std::string(*name) == "actions") self->supports_actions_ = true;
        }
        self->capabilities_ = Capabilities::Known;
        self->pump_all();
    }

    // Needs a waiting request, no call in flight for the tag and known capabilities; the callers
    // check all three.
    void send(const std::string& tag, Slot& slot) {
        auto* pending = new Pending{weak_from_this(), tag, std::move(*slot.waiting)};
        // Moving from the request leaves the optional engaged, so without this reset pump would
        // send an empty notification after the reply.
        slot.waiting.reset();
        slot.in_flight = true;
        const Request& request = pending->request;

        // The protocol takes a flat list of alternating ids and labels: one action "snooze"
        // labelled "Later" gives "default", "", "snooze", "Later". Without action support the list
        // stays empty.
        GVariantBuilder actions;
        g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
        if (supports_actions_) {
            // The click on the notification itself; servers show no button for it.
            g_variant_builder_add(&actions, "s", kClickAction);
            g_variant_builder_add(&actions, "s", "");
            for (const Action& action : request.actions) {
                g_variant_builder_add(&actions, "s", action.id.c_str());
                g_variant_builder_add(&actions, "s", action.label.c_str());
            }
        }
        GVariantBuilder hints;
        g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                              g_variant_new_string(app_.config().identifier.c_str()));
        g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));

        // g_variant_new consumes both builders, so neither is cleared here. The -1 leaves the
        // display time to the server.
        g_dbus_connection_call(
            bus_.get(), kServer, kPath, kServer, "Notify",
            g_variant_new("(susssasa{sv}i)", app_.config().product_name.c_str(), slot.id,
                          app_.config().identifier.c_str(), request.summary.c_str(),
                          request.body.c_str(), &actions, &hints, -1),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancel_.get(),
            &Notifier::on_notified, pending);
    }

    static void on_notified(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GErrorPtr error;
        GVariantPtr answer(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, GErrorOut(error)));
        auto self = pending->owner.lock();
        if (!self) return;
        // Looked up again by tag, as Pending carries no pointer into the map.
        Slot& slot = self->slots_[pending->tag];
        slot.in_flight = false;
        // A failed request is not retried. The slot keeps its old id, so the tag's next request
        // still tries to replace the notification shown before.
        if (!answer) {
            self->turned_off(error_message(error));
        } else {
            std::uint32_t id = 0;
            g_variant_get(answer.get(), "(u)", &id);
            // The server may answer with another id than the one to be replaced. If the slot had 7
            // and the answer is 9, entry 7 goes and later signals for 7 are ignored; if the answer
            // is 7 again, its entry is overwritten below.
            if (slot.id != 0 && slot.id != id) self->shown_.erase(slot.id);
            slot.id = id;
            Shown shown{pending->tag, pending->request.window_label, {}};
            if (self->supports_actions_) {
                for (const Action& action : pending->request.actions) {
                    shown.action_ids.push_back(action.id);
                }
            }
            self->shown_[id] = std::move(shown);
            self->turned_on();
        }
        // Runs after a failure too, so a request that arrived during the call is not stranded.
        self->pump(pending->tag);
    }

    // Calls under way keep their in_flight mark, and a capability question keeps Asking: their own
    // replies settle those states.
    static void on_vanished(GDBusConnection*, const gchar*, gpointer data) {
        auto* self = static_cast<Notifier*>(data);
        // A new server knows nothing of the old one's notifications or capabilities.
        if (self->capabilities_ == Capabilities::Known) self->capabilities_ = Capabilities::Unknown;
        for (auto& entry : self->slots_) entry.second.id = 0;
        self->shown_.clear();
    }

    static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* member, GVariant* parameters, gpointer data) {
        auto* self = static_cast<Notifier*>(data);
        const std::string name = member;
        // The type is checked before unpacking, since g_variant_get requires a format that matches
        // the value.
        if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
            std::uint32_t id = 0;
            const gchar* action = nullptr;
            // The & borrows the string from parameters, so it is not freed here and is valid only
            // during this callback; on_action gets a copy.
            g_variant_get(parameters, "(u&s)", &id, &action);
            self->on_action(id, action);
        } else if (name == "NotificationClosed" &&
                   g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
            std::uint32_t id = 0;
            std::uint32_t reason = 0;
            g_variant_get(parameters, "(uu)", &id, &reason);
            self->on_closed(id);
        }
    }

    // Ids not in shown_ are dropped, as a server can also announce actions on other programs'
    // notifications.
    void on_action(std::uint32_t id, const std::string& action) {
        const auto shown = shown_.find(id);
        if (shown == shown_.end()) return;
        if (action == kClickAction && supports_actions_) {
            // The click is handled here and sends the page no event; if the window has closed
            // meanwhile, nothing happens.
            if (Window* window = app_.window(shown->second.window_label)) {
                (void)window->show();
                (void)window->set_focus();
            }
            return;
        }
        const auto& offered = shown->second.action_ids;
        // Only ids that were offered with this notification reach the page.
        if (std::find(offered.begin(), offered.end(), action) == offered.end()) return;
        app_.emit_to(shown->second.window_label, "deskview://notification",
                     Json{{"tag", shown->second.tag}, {"action", action}});
    }

    void on_closed(std::uint32_t id) {
        const auto shown = shown_.find(id);
        if (shown == shown_.end()) return;
        // Moved out before the erase destroys the entry, because the tag and label are still
        // needed below.
        const Shown closed = std::move(shown->second);
        shown_.erase(shown);
        // The next notification of the tag is a new one.
        Slot& slot = slots_[closed.tag];
        if (slot.id == id) slot.id = 0;
        app_.emit_to(closed.window_label, "deskview://notification",
                     Json{{"tag", closed.tag}, {"closed", true}});
    }

    // Logs only the change of state, so a run of failures gives one line until a notification
    // succeeds again.
    void turned_off(const std::string& why) {
        if (off_) return;
        off_ = true;
        log(LogLevel::Info, kSource, "notifications are off: " + why);
    }

    void turned_on() {
        if (!off_) return;
        off_ = false;
        log(LogLevel::Info, kSource, "notifications are on again");
    }

    App& app_;
    GObjectPtr<GDBusConnection> bus_;
    GObjectPtr<GCancellable> cancel_;
    guint watch_ = 0;
    std::vector<guint> subscriptions_;
    Capabilities capabilities_ = Capabilities::Unknown;
    bool supports_actions_ = false;
    bool off_ = false;
    std::map<std::string, Slot> slots_;     // by tag
    std::map<std::uint32_t, Shown> shown_;  // by the server's id
};

// Absent actions give an empty list, while one malformed or reserved entry refuses the whole call.
Result<std::vector<Action>> read_actions(const Json& args) {
    std::vector<Action> actions;
    if (!args.contains("actions")) return actions;
    for (const Json& entry : args["actions"]) {
        if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string() ||
            !entry.contains("label") || !entry["label"].is_string()) {
            return make_error("notifications|notify: each action needs an id and a label");
        }
        std::string id = entry["id"].get<std::string>();
        if (id.empty() || id == kClickAction) {
            return make_error("notifications|notify: the action id \"" + id + "\" is reserved");
        }
        actions.push_back({std::move(id), entry["label"].get<std::string>()});
    }
    return actions;
}

}  // namespace

Result<Operations> install_notifications(App& app) {
    const OperationsRecorder recorder(app.commands());
    GErrorPtr error;
    auto bus =
        GObjectPtr<GDBusConnection>(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, GErrorOut(error)));
    std::shared_ptr<Notifier> notifier;
    if (bus) {
        notifier = std::make_shared<Notifier>(app, std::move(bus));
        notifier->start();
        // Shared with the command's closure below, which holds its own reference.
        app.state().manage(notifier);
    } else {
        log(LogLevel::Info, kSource,
            "notifications are off: no session bus: " + error_message(error));
    }

    app.commands().add_facility(
        "notifications|notify",
        {{"tag", ArgType::String},
         {"summary", ArgType::String},
         {"body", ArgType::String},
         {"actions", ArgType::Array, false}},
        [notifier](const Invocation& call) -> Result<Json> {
            // Checked before the notifier is looked at, so a page gets the same argument errors
            // with or without a session bus.
            auto actions = read_actions(call.args);
            if (!actions) return actions.error();
            if (notifier) {
                notifier->notify(
                    call.args["tag"].get<std::string>(),
                    Request{call.window_label, call.args["summary"].get<std::string>(),
                            call.args["body"].get<std::string>(), std::move(*actions)});
            }
            // Success means only that the request was accepted: without a bus it is dropped, and a
            // later failure at the server shows up only in the log.
            return Json(nullptr);
        });
    return recorder.added();
}

}  // namespace deskview
