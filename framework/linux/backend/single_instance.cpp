#include "single_instance.hpp"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <gio/gio.h>

#include <cstdlib>
#include <utility>

#include "gobject_ptr.hpp"

namespace deskview {
namespace {

constexpr const char* kApplicationInterface = "org.freedesktop.Application";
constexpr const char* kIntrospection =
    "<node><interface name='org.freedesktop.Application'>"
    "<method name='Activate'><arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "</interface></node>";
// RequestName's flag and answers (the bus daemon's numbers).
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kAlreadyOwner = 4;
// The running instance may still be starting (its main loop not yet turning); only a hung
// one should make a later start give up.
constexpr int kActivateTimeoutMs = 60000;
constexpr int kOwnAttempts = 3;

const std::string kLockOnly = "one instance is kept by the lock file alone";

// GApplication's rule: dots become slashes, dashes underscores.
std::string object_path_of(const std::string& identifier) {
    std::string path = "/" + identifier;
    for (char& c : path) {
        if (c == '.') c = '/';
        if (c == '-') c = '_';
    }
    return path;
}

GDBusInterfaceInfo* application_interface() {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    return node->interfaces[0];
}

std::string startup_id_of(GVariant* platform_data) {
    const gchar* id = nullptr;
    if (g_variant_lookup(platform_data, "desktop-startup-id", "&s", &id) && id) return id;
    return {};
}

}  // namespace

// Serves Activate at the object path of the identifier while it lives.
class SingleInstance::BusObject {
  public:
    BusObject(SingleInstance& owner, GDBusConnection* bus, std::string name)
        : owner_(owner),
          bus_(GObjectPtr<GDBusConnection>::ref(bus)),
          name_(std::move(name)),
          path_(object_path_of(name_)) {}
    ~BusObject() { unregister(); }
    BusObject(const BusObject&) = delete;
    BusObject& operator=(const BusObject&) = delete;

    // Serving comes before owning the name: a later start's Activate may arrive as soon as
    // the name is ours.
    bool serve(std::string& failure) {
        static const GDBusInterfaceVTable vtable{on_method_call, nullptr, nullptr, {}};
        GErrorPtr error;
        registration_ =
            g_dbus_connection_register_object(bus_.get(), path_.c_str(), application_interface(),
                                              &vtable, this, nullptr, GErrorOut(error));
        if (registration_ == 0) failure = "cannot serve " + path_ + ": " + error_message(error);
        return registration_ != 0;
    }

    // True when the name is ours; false when another connection owns it.
    Result<bool> own_name() {
        GErrorPtr error;
        GVariantPtr reply(g_dbus_connection_call_sync(
            bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", name_.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, GErrorOut(error)));
        if (!reply) return make_error("cannot own the name " + name_ + ": " + error_message(error));
        guint32 answer = 0;
        g_variant_get(reply.get(), "(u)", &answer);
        return answer == kPrimaryOwner || answer == kAlreadyOwner;
    }

    // Asks the owner of the name to show itself.
    Result<void> activate_owner() {
        GVariantBuilder platform_data;
        g_variant_builder_init(&platform_data, G_VARIANT_TYPE("a{sv}"));
        // The launcher's startup-notification id ends its busy cursor and carries the time of
        // the user's click, which lets the running instance take the focus.
        if (const char* id = std::getenv("DESKTOP_STARTUP_ID"); id != nullptr && *id != '\0') {
            g_variant_builder_add(&platform_data, "{sv}", "desktop-startup-id",
                                  g_variant_new_string(id));
        }
        GErrorPtr error;
        GVariantPtr reply(g_dbus_connection_call_sync(
            bus_.get(), name_.c_str(), path_.c_str(), kApplicationInterface, "Activate",
            g_variant_new("(a{sv})", &platform_data), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
            kActivateTimeoutMs, nullptr, GErrorOut(error)));
        if (!reply) return make_error(error_message(error));
        return {};
    }

    static void claim_name(SingleInstance& instance, GDBusConnection* bus);

    void unregister() {
        if (registration_ != 0)
            g_dbus_connection_unregister_object(bus_.get(), std::exchange(registration_, 0));
    }

  private:
    static void on_method_call(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                               const gchar* /*path*/, const gchar* /*interface*/,
                               const gchar* /*method*/, GVariant* parameters,
                               GDBusMethodInvocation* invocation, gpointer self) {
        // Only Activate is introspected; GDBus answers every other method with an error.
        GVariantPtr platform_data(g_variant_get_child_value(parameters, 0));
        const std::string startup_id = startup_id_of(platform_data.get());
        g_dbus_method_invocation_return_value(invocation, nullptr);
        static_cast<BusObject*>(self)->owner_.activated(startup_id);
    }

    SingleInstance& owner_;
    GObjectPtr<GDBusConnection> bus_;
    std::string name_;
    std::string path_;
    guint registration_ = 0;
};

// Owns the name for instance, or hands over to its owner. The instance stays Primary when the
// bus cannot settle it (the lock decides then).
void SingleInstance::BusObject::claim_name(SingleInstance& instance, GDBusConnection* bus) {
    auto object = std::make_unique<BusObject>(instance, bus, instance.identifier_);
    std::string failure;
    if (!object->serve(failure)) {
        instance.summary_ = failure + "; " + kLockOnly;
        return;
    }
    std::string unanswered;
    for (int attempt = 0; attempt < kOwnAttempts; ++attempt) {
        auto owned = object->own_name();
        if (!owned) {
            instance.summary_ = owned.error().message + "; " + kLockOnly;
            return;
        }
        if (*owned) {
            instance.summary_ = "owns the D-Bus name " + instance.identifier_;
            instance.bus_object_ = std::move(object);
            return;
        }
        auto asked = object->activate_owner();
        if (asked) {
            instance.role_ = Role::HandedOver;
            instance.summary_ = "another instance owns the D-Bus name " + instance.identifier_ +
                                "; it was asked to show its window";
            return;
        }
        // The owner may have ended in the meantime (an update restarting it), leaving the
        // name free: try to own it again.
        unanswered = asked.error().message;
    }
    // A hung instance, or another program holding the name: the lock tells whether the
    // stores have a writer.
    instance.summary_ = "the owner of the D-Bus name " + instance.identifier_ +
                        " does not answer Activate (" + unanswered + "); " + kLockOnly;
}

SingleInstance::SingleInstance(std::string identifier) : identifier_(std::move(identifier)) {}

SingleInstance::~SingleInstance() = default;

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::string& identifier) {
    std::unique_ptr<SingleInstance> instance(new SingleInstance(identifier));
    GErrorPtr error;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, GErrorOut(error)));
    if (!bus) {
        instance->summary_ = "no D-Bus session bus (" + error_message(error) + "); " + kLockOnly;
    } else if (!g_dbus_is_name(identifier.c_str()) || g_dbus_is_unique_name(identifier.c_str())) {
        instance->summary_ = "the identifier " + identifier + " is no D-Bus name; " + kLockOnly;
    } else {
        BusObject::claim_name(*instance, bus.get());
        if (instance->role_ != Role::Primary) return instance;
    }
    instance->take_lock();
    return instance;
}

void SingleInstance::take_lock() {
    const auto path = instance_lock_path(identifier_);
    auto lock = InstanceLock::acquire(path);
    if (!lock) {
        role_ = Role::LockUnavailable;
        summary_ += "; the instance lock cannot be taken (" + lock.error().message +
                    "), so another instance may be writing the same files and this one does "
                    "not run. To recover: remove " +
                    path.string() + " if it is a link or anything but a regular file, make sure " +
                    path.parent_path().string() +
                    " is a folder of this user that it can write to, and start again";
        bus_object_.reset();
        return;
    }
    if (!*lock) {
        // Whatever the bus said, another instance writes the stores: one that runs without
        // this session bus (in another session, or with none), or one that does not answer.
        role_ = Role::AlreadyRunning;
        summary_ +=
            "; another instance holds " + path.string() + " and cannot be asked to show its window";
        bus_object_.reset();
        return;
    }
    lock_ = std::move(*lock);
    summary_ += "; holds " + path.string();
}

void SingleInstance::on_activate(std::function<void()> handler) {
    handler_ = std::move(handler);
    for (const auto& startup_id : std::exchange(waiting_activations_, {})) deliver(startup_id);
}

void SingleInstance::activated(const std::string& startup_id) {
    if (!handler_) {
        waiting_activations_.push_back(startup_id);
        return;
    }
    deliver(startup_id);
}

void SingleInstance::deliver(const std::string& startup_id) {
    GdkDisplay* display = gdk_display_get_default();
    // The id's timestamp becomes the user time that presenting a window uses.
    if (!startup_id.empty() && display != nullptr && GDK_IS_X11_DISPLAY(display))
        gdk_x11_display_set_startup_notification_id(display, startup_id.c_str());
    handler_();
    if (!startup_id.empty() && display != nullptr)
        gdk_notify_startup_complete_with_id(startup_id.c_str());
}

}  // namespace deskview
