// logind's PrepareForSleep and its idle/sleep inhibitor, and the screen saver's lock, for the
// pages. The system bus is reached asynchronously: a slow or missing one delays nothing.
#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../../core/log.hpp"
#include "../../core/unique_fd.hpp"
#include "app.hpp"
#include "gobject_ptr.hpp"
#include "power_facility.hpp"

namespace deskview {
namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";
constexpr const char* kSource = "deskview::power";
constexpr int kCallTimeoutMs = 10000;
// How long a suspend waits for the pages at most; logind's own limit is usually 5 s.
constexpr guint kSleepGraceMs = 2000;

// The screen savers whose ActiveChanged(b) tells a lock: freedesktop's (KDE, Xfce, ...) and
// GNOME's.
constexpr const char* kScreenSavers[] = {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"};

class Power : public std::enable_shared_from_this<Power> {
  public:
    explicit Power(App& app) : app_(app), cancel_(g_cancellable_new()) {}

    Power(const Power&) = delete;
    Power& operator=(const Power&) = delete;

    ~Power() {
        g_cancellable_cancel(cancel_.get());
        stop_grace();
        if (logind_watch_ != 0) g_bus_unwatch_name(logind_watch_);
        for (const auto& [bus, subscription] : subscriptions_) {
            g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
        }
    }

    void start() {
        auto* owner = new std::weak_ptr<Power>(weak_from_this());
        g_bus_get(G_BUS_TYPE_SYSTEM, cancel_.get(), &Power::on_system_bus, owner);
        GErrorPtr error;
        auto session = GObjectPtr<GDBusConnection>(
            g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, GErrorOut(error)));
        if (!session) {
            log(LogLevel::Info, kSource, "no screen lock news: no session bus");
            return;
        }
        for (const char* name : kScreenSavers) {
            // Matched on the well-known name, so only its owner's signals arrive.
            subscriptions_.emplace_back(
                session, g_dbus_connection_signal_subscribe(
                             session.get(), name, name, "ActiveChanged", nullptr, nullptr,
                             G_DBUS_SIGNAL_FLAGS_NONE, &Power::on_screen_saver, this, nullptr));
        }
    }

    void keep_awake(bool on) {
        if (on && !wanted_) refusal_.clear();  // each new wish asks logind again
        wanted_ = on;
        if (!on) inhibitor_.reset();
        request_inhibitor();
        publish();
    }

    // The pages have stood their runs: the machine may sleep.
    void ready_to_sleep() {
        stop_grace();
        sleep_delay_.reset();
    }

    // The wish belongs to the page that made it: a new document, a lost web process or a closed
    // window ends it, as nothing of that page can still be playing.
    void follow(Window* window, const std::string& label) {
        if (window == nullptr || !followed_.insert(label).second) return;
        window->on_page_event([weak = weak_from_this()](PageEvent) {
            if (auto self = weak.lock()) self->keep_awake(false);
        });
        window->on_destroyed([weak = weak_from_this(), label] {
            if (auto self = weak.lock()) {
                self->followed_.erase(label);
                self->keep_awake(false);
            }
        });
    }

    Json status() const {
        const std::string reason = why_not();
        return Json{{"available", reason.empty()},
                    {"held", inhibitor_.valid()},
                    {"reason", reason.empty() ? Json(nullptr) : Json(reason)}};
    }

  private:
    std::string why_not() const {
        if (!bus_error_.empty()) return bus_error_;
        if (!system_bus_) return "";  // still connecting
        if (!logind_present_) return "logind is not running on the system bus";
        return refusal_;
    }

    static void on_system_bus(GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::weak_ptr<Power>> owner(static_cast<std::weak_ptr<Power>*>(data));
        GErrorPtr error;
        auto bus = GObjectPtr<GDBusConnection>(g_bus_get_finish(result, GErrorOut(error)));
        auto self = owner->lock();
        if (!self) return;
        if (!bus) {
            self->bus_error_ = "no system bus: " + error_message(error);
            log(LogLevel::Info, kSource, "sleep and keep-awake are off: " + self->bus_error_);
            self->publish();
            return;
        }
        self->system_bus_ = std::move(bus);
        self->logind_watch_ = g_bus_watch_name_on_connection(
            self->system_bus_.get(), kLogind, G_BUS_NAME_WATCHER_FLAGS_NONE, &Power::on_logind,
            &Power::on_logind_gone, self.get(), nullptr);
        self->subscriptions_.emplace_back(
            self->system_bus_,
            g_dbus_connection_signal_subscribe(
                self->system_bus_.get(), kLogind, kLogindManager, "PrepareForSleep", kLogindPath,
                nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &Power::on_sleep, self.get(), nullptr));
    }

    static void on_logind(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        auto* self = static_cast<Power*>(data);
        self->logind_present_ = true;
        self->delay_sleep();
        self->request_inhibitor();
        self->publish();
    }

    static void on_logind_gone(GDBusConnection*, const gchar*, gpointer data) {
        auto* self = static_cast<Power*>(data);
        if (self->logind_present_) log(LogLevel::Info, kSource, "logind left the system bus");
        self->logind_present_ = false;
        // Whatever logind held for us went with it.
        self->inhibitor_.reset();
        self->sleep_delay_.reset();
        self->publish();
    }

    static void on_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant* parameters, gpointer data) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
        gboolean sleeping = FALSE;
        g_variant_get(parameters, "(b)", &sleeping);
        auto* self = static_cast<Power*>(data);
        // The time is taken here, while the delay lock still holds the machine awake; the
        // pages let it go once they have stood their runs (or after kSleepGraceMs), so that a
        // page that hears the news only after the resume still has the right moment.
        const std::int64_t at_ms = g_get_real_time() / 1000;
        self->app_.emit("deskview://sleep", Json{{"sleeping", !!sleeping}, {"at", at_ms}});
        self->stop_grace();
        if (sleeping) {
            self->grace_ = g_timeout_add(kSleepGraceMs, &Power::on_grace_over, self);
        } else {
            self->delay_sleep();
        }
    }

    static gboolean on_grace_over(gpointer data) {
        auto* self = static_cast<Power*>(data);
        self->grace_ = 0;
        self->sleep_delay_.reset();
        return G_SOURCE_REMOVE;
    }

    void stop_grace() {
        if (grace_ != 0) g_source_remove(grace_);
        grace_ = 0;
    }

    // A "delay" lock on sleep, so that PrepareForSleep(true) is handled before the machine
    // sleeps; logind waits for it at most its InhibitDelayMaxSec.
    void delay_sleep() {
        if (sleep_delay_.valid() || asking_delay_ || !logind_present_) return;
        asking_delay_ = true;
        call_inhibit("sleep", "Pausing the focus timer", "delay", &Power::on_sleep_delay);
    }

    static void on_sleep_delay(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::weak_ptr<Power>> owner(static_cast<std::weak_ptr<Power>*>(data));
        std::string why;
        UniqueFd lock = finish_inhibit(source, result, why);
        auto self = owner->lock();
        if (!self) return;
        self->asking_delay_ = false;
        if (!lock.valid()) {
            log(LogLevel::Info, kSource, "no delay lock on sleep: " + why);
            return;
        }
        self->sleep_delay_ = std::move(lock);
    }

    void call_inhibit(const char* what, const char* why, const char* mode,
                      GAsyncReadyCallback done) {
        auto* owner = new std::weak_ptr<Power>(weak_from_this());
        g_dbus_connection_call_with_unix_fd_list(
            system_bus_.get(), kLogind, kLogindPath, kLogindManager, "Inhibit",
            g_variant_new("(ssss)", what, app_.config().product_name.c_str(), why, mode),
            G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, cancel_.get(),
            done, owner);
    }

    // The lock's descriptor, or an invalid one with the reason in why.
    static UniqueFd finish_inhibit(GObject* source, GAsyncResult* result, std::string& why) {
        GErrorPtr error;
        GUnixFDList* raw_fds = nullptr;
        GVariantPtr answer(g_dbus_connection_call_with_unix_fd_list_finish(
            G_DBUS_CONNECTION(source), &raw_fds, result, GErrorOut(error)));
        const GObjectPtr<GUnixFDList> fds(raw_fds);
        UniqueFd lock;
        if (answer && fds) {
            gint32 index = -1;
            g_variant_get(answer.get(), "(h)", &index);
            lock = UniqueFd(g_unix_fd_list_get(fds.get(), index, GErrorOut(error)));
        }
        if (!lock.valid()) why = error ? error_message(error) : std::string("no file descriptor");
        return lock;
    }

    static void on_screen_saver(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar*, GVariant* parameters, gpointer data) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
        gboolean active = FALSE;
        g_variant_get(parameters, "(b)", &active);
        static_cast<Power*>(data)->app_.emit("deskview://screen-lock", Json{{"locked", !!active}});
    }

    void request_inhibitor() {
        if (!wanted_ || inhibitor_.valid() || asking_ || !logind_present_ || !refusal_.empty()) {
            return;
        }
        asking_ = true;
        call_inhibit("sleep:idle", "Playing sounds", "block", &Power::on_inhibitor);
    }

    static void on_inhibitor(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::weak_ptr<Power>> owner(static_cast<std::weak_ptr<Power>*>(data));
        std::string why;
        UniqueFd inhibitor = finish_inhibit(source, result, why);
        auto self = owner->lock();
        if (!self) return;
        self->asking_ = false;
        if (!inhibitor.valid()) {
            self->refusal_ = "logind refused to keep the computer awake: " + why;
            log(LogLevel::Info, kSource, self->refusal_);
        } else if (self->wanted_) {
            self->inhibitor_ = std::move(inhibitor);
        }
        // A wish that ended while logind answered leaves the new descriptor closed.
        self->request_inhibitor();
        self->publish();
    }

    void publish() {
        Json now = status();
        if (now == published_) return;
        published_ = now;
        app_.emit("deskview://keep-awake", now);
    }

    App& app_;
    GObjectPtr<GCancellable> cancel_;
    GObjectPtr<GDBusConnection> system_bus_;
    std::string bus_error_;
    std::string refusal_;
    guint logind_watch_ = 0;
    guint grace_ = 0;
    std::vector<std::pair<GObjectPtr<GDBusConnection>, guint>> subscriptions_;
    bool logind_present_ = false;
    bool wanted_ = false;
    bool asking_ = false;
    bool asking_delay_ = false;
    UniqueFd inhibitor_;
    UniqueFd sleep_delay_;
    Json published_;
    std::set<std::string> followed_;
};

}  // namespace

Result<Operations> install_power(App& app) {
    const OperationsRecorder recorder(app.commands());
    auto power = std::make_shared<Power>(app);
    power->start();
    app.state().manage(power);
    // Released before the process ends, so logind is told at once.
    app.on_exit([power] { power->keep_awake(false); });

    app.commands().add_facility("power|keep_awake", {{"on", ArgType::Boolean}},
                                [&app, power](const Invocation& call) {
                                    power->follow(app.window(call.window_label), call.window_label);
                                    power->keep_awake(call.args["on"].get<bool>());
                                    return Result<Json>(power->status());
                                });
    app.commands().add_facility("power|ready_to_sleep", {}, [power](const Invocation&) {
        power->ready_to_sleep();
        return Result<Json>(Json(nullptr));
    });
    app.commands().add_facility(
        "power|status", {}, [power](const Invocation&) { return Result<Json>(power->status()); });
    return recorder.added();
}

}  // namespace deskview
