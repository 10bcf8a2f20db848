/*
 * Decides whether this process becomes the application's one running instance or passes its
 * request to the one already there. claim tries the session bus first: it serves the D-Bus
 * objects, requests the name and, if another connection has it, calls that owner. Unless the owner
 * took the request, the lock file has the last word. Calls that arrive before the application has
 * set its handlers wait in two lists, which on_activate and on_action replay. These methods take
 * no lock, so they belong on the thread that called claim, where GDBus delivers the calls.
 */
#include "single_instance.hpp"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <gio/gio.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <variant>

#include "gobject_ptr.hpp"

namespace deskview {
namespace {

constexpr const char* kApplicationInterface = "org.freedesktop.Application";
constexpr const char* kActionsInterface = "org.gtk.Actions";
// Our own: ActivateAction with the text the caller prints, which later starts of the app use.
constexpr const char* kInstanceInterface = "app.deskview.Instance";
// GApplication's own interfaces, so that gapplication(1) and desktop shells drive this
// instance as they drive any GApplication.
constexpr const char* kIntrospection =
    "<node><interface name='org.freedesktop.Application'>"
    "<method name='Activate'><arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "<method name='Open'><arg type='as' name='uris' direction='in'/>"
    "<arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "<method name='ActivateAction'><arg type='s' name='action_name' direction='in'/>"
    "<arg type='av' name='parameter' direction='in'/>"
    "<arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "</interface><interface name='org.gtk.Actions'>"
    "<method name='List'><arg type='as' name='list' direction='out'/></method>"
    "<method name='Describe'><arg type='s' name='action_name' direction='in'/>"
    "<arg type='(bgav)' name='description' direction='out'/></method>"
    "<method name='DescribeAll'>"
    "<arg type='a{s(bgav)}' name='descriptions' direction='out'/></method>"
    "<method name='Activate'><arg type='s' name='action_name' direction='in'/>"
    "<arg type='av' name='parameter' direction='in'/>"
    "<arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "<signal name='Changed'><arg type='as' name='removals'/><arg type='a{sb}' "
    "name='enable_changes'/>"
    "<arg type='a{sv}' name='state_changes'/><arg type='a{s(bgav)}' name='additions'/></signal>"
    "</interface><interface name='app.deskview.Instance'>"
    "<method name='RunAction'><arg type='s' name='action_name' direction='in'/>"
    "<arg type='av' name='parameter' direction='in'/>"
    "<arg type='a{sv}' name='platform_data' direction='in'/>"
    "<arg type='s' name='output' direction='out'/></method>"
    "</interface></node>";
constexpr const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr const char* kNotSupported = "org.freedesktop.DBus.Error.NotSupported";
// An action the application took but did not answer (reloading, quitting): try again.
constexpr const char* kFailed = "org.freedesktop.DBus.Error.Failed";
// An action that ran and came to nothing (ActionFailure::Kind::Failed).
constexpr const char* kActionFailed = "app.deskview.Error.ActionFailed";
// RequestName's flag and answers (the bus daemon's numbers).
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kAlreadyOwner = 4;
// The running instance may still be starting (its main loop not yet turning); only a hung
// one should make a later start give up.
constexpr int kActivateTimeoutMs = 60000;
// An action must not run twice: it is sent again only when nobody had the name, and a command
// waits no longer than its user would.
constexpr int kActionTimeoutMs = 10000;
// A silent owner costs a plain activation the full timeout each time, so three attempts can take
// 180 seconds before the lock is consulted.
constexpr int kOwnAttempts = 3;

// Closes the summaries in which the bus settled nothing; take_lock then appends how the lock
// turned out.
const std::string kLockOnly = "one instance is kept by the lock file alone";

// GApplication's rule: dots become slashes, dashes underscores.
std::string object_path_of(const std::string& identifier) {
    // The identifier org.example.my-app gives /org/example/my_app. Both sides derive the path this
    // way, so a later start finds the object from the identifier alone.
    std::string path = "/" + identifier;
    for (char& c : path) {
        if (c == '.') c = '/';
        if (c == '-') c = '_';
    }
    return path;
}

GDBusNodeInfo* introspection() {
    // Parsed on the first call and kept for the rest of the process, so registering interfaces
    // does not parse the XML again. A method added to the XML also needs a branch in
    // on_method_call, whose last branch takes whatever the others leave.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    return node;
}

bool is_number(GVariant* value) {
    // Compares the type's first letter with GVariant's numeric ones, byte to double. The types i
    // and d pass; s, b and the array ai do not.
    const char type = g_variant_get_type_string(value)[0];
    return std::string_view("ynqiuxtd").find(type) != std::string_view::npos &&
           g_variant_get_type_string(value)[1] == '\0';
}

// The parameter types an action may declare, and their JSON form.
Json json_of(GVariant* value) {
    // Tested ahead of the switch because a{ss} starts with the same letter as the string array
    // handled there. The iterator lends key and text without copying, so neither is freed, and a
    // key that occurs twice keeps its last text.
    if (g_variant_is_of_type(value, G_VARIANT_TYPE("a{ss}"))) {
        Json fields = Json::object();
        GVariantIter iter;
        g_variant_iter_init(&iter, value);
        const gchar* key = nullptr;
        const gchar* text = nullptr;
        while (g_variant_iter_next(&iter, "{&s&s}", &key, &text)) fields[key] = text;
        return fields;
    }
    switch (g_variant_get_type_string(value)[0]) {
        case 's':
            return std::string(g_variant_get_string(value, nullptr));
        case 'b':
            // gboolean is an int; without the cast the JSON value would be the number 1 and not
            // true.
            return static_cast<bool>(g_variant_get_boolean(value));
        case 'd':
            return g_variant_get_double(value);
        case 'y':
            return g_variant_get_byte(value);
        case 'n':
            return g_variant_get_int16(value);
        case 'q':
            return g_variant_get_uint16(value);
        case 'i':
            return g_variant_get_int32(value);
        case 'u':
            return g_variant_get_uint32(value);
        case 'x':
            return g_variant_get_int64(value);
        case 't':
            return g_variant_get_uint64(value);
        case 'a': {
            // Arrays of other element types become null, as do the types the switch does not list.
            if (!g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) return nullptr;
            Json texts = Json::array();
            gsize count = 0;
            // The array is newly allocated but its strings still belong to value, hence g_free on
            // the array alone after the texts are copied.
            const gchar** strings = g_variant_get_strv(value, &count);
            for (gsize i = 0; i < count; ++i) texts.push_back(std::string(strings[i]));
            g_free(strings);
            return texts;
        }
        default:
            return nullptr;
    }
}

// Whether value is a parameter of the declared type. A number of any width stands for a
// declared "d" or "u": gapplication(1) reads 25 as an int32 and 1 as no double, and the
// application checks the value itself.
bool fits(GVariant* value, const std::string& type) {
    if (type == "d" || type == "u") return is_number(value);
    // The declared type must be a valid GVariant type string, because the macro casts the text and
    // does not parse it into something new.
    return g_variant_is_of_type(value, G_VARIANT_TYPE(type.c_str()));
}

// A floating variant of type, or null when value does not have that type.
GVariant* variant_of(const Json& value, const std::string& type) {
    // Stricter than fits, because here the value must end up in exactly the declared type. A "d"
    // takes whole numbers too, so 25 is sent as 25.0.
    if (type == "s" && value.is_string())
        return g_variant_new_string(value.get_ref<const std::string&>().c_str());
    if (type == "d" && value.is_number()) return g_variant_new_double(value.get<double>());
    // Numbers such as -1, 2.5 or 4294967296 fail this test and reach the null at the end, so
    // nothing is cut down to 32 bits.
    if (type == "u" && value.is_number_unsigned() && value.get<std::uint64_t>() <= G_MAXUINT32)
        return g_variant_new_uint32(value.get<guint32>());
    if (type == "b" && value.is_boolean()) return g_variant_new_boolean(value.get<bool>());
    if (type == "a{ss}" && value.is_object()) {
        GVariantBuilder fields;
        g_variant_builder_init(&fields, G_VARIANT_TYPE("a{ss}"));
        for (const auto& [key, text] : value.items()) {
            if (!text.is_string()) {
                // A builder that is not ended must be cleared, or the entries gathered so far
                // would leak.
                g_variant_builder_clear(&fields);
                return nullptr;
            }
            g_variant_builder_add(&fields, "{ss}", key.c_str(),
                                  text.get_ref<const std::string&>().c_str());
        }
        return g_variant_builder_end(&fields);
    }
    if (type == "as" && value.is_array()) {
        GVariantBuilder texts;
        g_variant_builder_init(&texts, G_VARIANT_TYPE_STRING_ARRAY);
        for (const Json& text : value) {
            if (!text.is_string()) {
                g_variant_builder_clear(&texts);
                return nullptr;
            }
            g_variant_builder_add(&texts, "s", text.get_ref<const std::string&>().c_str());
        }
        // An empty array is fine here: the builder knows its element type, so it yields an empty
        // list of strings.
        return g_variant_builder_end(&texts);
    }
    return nullptr;
}

const InstanceAction* find_action(const std::vector<InstanceAction>& actions,
                                  const std::string& name) {
    // The result points into the vector and is good until the vector changes. With duplicate names
    // the first one wins.
    for (const auto& action : actions)
        if (action.name == name) return &action;
    return nullptr;
}

// The reasons as the framework words them, for an application that gives no wording.
std::string english_reason(const CallRefusal& refusal) {
    const std::string& name = refusal.action;
    // The switch handles the four kinds without a default; the empty text after it is for a value
    // outside them.
    switch (refusal.kind) {
        case CallRefusal::Kind::UnknownAction:
            return "unknown action \"" + name + "\"";
        case CallRefusal::Kind::TooManyParameters:
            return "the action " + name + " takes one parameter at most";
        case CallRefusal::Kind::NoParameter:
            return "the action " + name + " takes no parameter";
        case CallRefusal::Kind::WrongType:
            return "the action " + name + " takes a parameter of type " + refusal.declared_type +
                   ", not " + refusal.given_type;
    }
    return {};
}

// The call that name and parameters (av) make of actions, or why they make none.
std::variant<ActionCall, CallRefusal> action_call_of(const std::vector<InstanceAction>& actions,
                                                     const std::string& name,
                                                     GVariant* parameters) {
    using Kind = CallRefusal::Kind;
    // The checks run from name to count to type, and the first that fails is the one reported. Two
    // parameters for an action that takes none therefore give TooManyParameters, not NoParameter.
    const InstanceAction* action = find_action(actions, name);
    if (!action) return CallRefusal{Kind::UnknownAction, name, {}, {}};
    const gsize given = g_variant_n_children(parameters);
    // Leaving the parameter out is accepted even when the action declares a type, so a handler
    // must be ready for a null parameter.
    if (given == 0) return ActionCall{name, nullptr};
    if (given > 1) return CallRefusal{Kind::TooManyParameters, name, {}, {}};
    if (action->parameter_type.empty()) return CallRefusal{Kind::NoParameter, name, {}, {}};
    // Each element of an av is itself a variant: the child is the wrapper, and its content is the
    // value to check. Both calls return references that the two pointers release.
    GVariantPtr boxed(g_variant_get_child_value(parameters, 0));
    GVariantPtr value(g_variant_get_variant(boxed.get()));
    if (!fits(value.get(), action->parameter_type)) {
        return CallRefusal{Kind::WrongType, name, action->parameter_type,
                           g_variant_get_type_string(value.get())};
    }
    // The JSON follows the type that was sent, not the declared one. For a declared "u" an int32
    // of -5 passes fits and arrives as -5, which leaves the range check to the handler.
    return ActionCall{name, json_of(value.get())};
}

// GApplication's description of an action: enabled, parameter type, no state.
GVariant* description_of(const InstanceAction& action) {
    // The action's type may be empty, which D-Bus accepts as a signature and which here means no
    // parameter. The result is floating, and the callers' g_variant_new and builder calls take it
    // over.
    return g_variant_new("(bg@av)", TRUE, action.parameter_type.c_str(),
                         g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
}

std::string startup_id_of(GVariant* platform_data) {
    const gchar* id = nullptr;
    // The lookup fails on a missing key and also on a value that is not a string, so both give the
    // empty id. The text is borrowed from platform_data and copied by the return.
    if (g_variant_lookup(platform_data, "desktop-startup-id", "&s", &id) && id) return id;
    return {};
}

}  // namespace

// Serves Activate at the object path of the identifier while it lives.
class SingleInstance::BusObject {
  public:
    // Members are initialised in the order they are declared, so path_ can be computed from name_
    // as long as name_ stays declared before it.
    BusObject(SingleInstance& owner, GDBusConnection* bus, std::string name)
        : owner_(owner),
          bus_(GObjectPtr<GDBusConnection>::ref(bus)),
          name_(std::move(name)),
          path_(object_path_of(name_)) {}
    // The registrations hold a raw pointer to this object, so they must be gone before it is.
    ~BusObject() { unregister(); }
    // GDBus keeps the address of this object as user data; a copy would share the registration ids
    // and unregister them twice.
    BusObject(const BusObject&) = delete;
    BusObject& operator=(const BusObject&) = delete;

    // Serving comes before owning the name: a later start's Activate may arrive as soon as
    // the name is ours.
    bool serve(std::string& failure) {
        // The two null entries are the property getter and setter, which are not needed because
        // the XML declares no properties.
        static const GDBusInterfaceVTable vtable{on_method_call, nullptr, nullptr, {}};
        // The list ends with a null pointer. Each interface is registered separately at the same
        // path and gets its own id.
        for (GDBusInterfaceInfo** info = introspection()->interfaces; *info != nullptr; ++info) {
            GErrorPtr error;
            const guint id = g_dbus_connection_register_object(
                bus_.get(), path_.c_str(), *info, &vtable, this, nullptr, GErrorOut(error));
            if (id == 0) {
                failure = "cannot serve " + path_ + ": " + error_message(error);
                // Takes back the interfaces registered before the failing one, so that the object
                // is served completely or not at all.
                unregister();
                return false;
            }
            registrations_.push_back(id);
        }
        return true;
    }

    // True when the name is ours; false when another connection owns it.
    Result<bool> own_name() {
        // A failed request is an error, while a name held by someone else is a plain false.
        // claim_name depends on the difference: it calls the owner on false and leaves an error to
        // the lock.
        GErrorPtr error;
        GVariantPtr reply(g_dbus_connection_call_sync(
            bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", name_.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, GErrorOut(error)));
        if (!reply) return make_error("cannot own the name " + name_ + ": " + error_message(error));
        guint32 answer = 0;
        g_variant_get(reply.get(), "(u)", &answer);
        // The second answer means that this very connection had the name already, which is as good
        // as gaining it now.
        return answer == kPrimaryOwner || answer == kAlreadyOwner;
    }

    // Asks the owner of the name to show itself, or to run handover's action. owner_gone tells
    // whether the call reached nobody (the name was left in the meantime).
    ActionOutcome activate_owner(const std::optional<ActionCall>& handover, bool& owner_gone) {
        // Set before the first return, so that a parameter refused below does not look like an
        // owner that left.
        owner_gone = false;
        GVariantBuilder platform_data;
        g_variant_builder_init(&platform_data, G_VARIANT_TYPE("a{sv}"));
        // The launcher's startup-notification id ends its busy cursor and carries the time of
        // the user's click, which lets the running instance take the focus.
        if (const char* id = std::getenv("DESKTOP_STARTUP_ID"); id != nullptr && *id != '\0') {
            g_variant_builder_add(&platform_data, "{sv}", "desktop-startup-id",
                                  g_variant_new_string(id));
        }
        GVariant* call = nullptr;
        int timeout = kActivateTimeoutMs;
        if (handover) {
            // The limit comes from this process's own list of actions: 30000 there waits 30
            // seconds, while 0 or an undeclared action falls back to kActionTimeoutMs.
            const InstanceAction* declared = find_action(owner_.actions_, handover->name);
            timeout = declared && declared->answer_within_ms > 0 ? declared->answer_within_ms
                                                                 : kActionTimeoutMs;
            GVariantBuilder parameter;
            g_variant_builder_init(&parameter, G_VARIANT_TYPE("av"));
            // A null parameter sends an empty av, which action_call_of on the other side reads as
            // a call without a parameter.
            if (!handover->parameter.is_null()) {
                const InstanceAction* action = find_action(owner_.actions_, handover->name);
                GVariant* value =
                    action ? variant_of(handover->parameter, action->parameter_type) : nullptr;
                // Either the action is not declared here or the JSON does not have its type.
                // Nothing has been sent and neither builder has been used up, so both are cleared.
                // claim_name takes Refused as settled, so this process does not go on to become
                // the instance.
                if (!value) {
                    g_variant_builder_clear(&parameter);
                    g_variant_builder_clear(&platform_data);
                    return ActionFailure{
                        ActionFailure::Kind::Refused,
                        "the action " + handover->name + " does not take that parameter"};
                }
                g_variant_builder_add(&parameter, "v", value);
            }
            // g_variant_new ends both builders, so this path has nothing to clear. The call below
            // takes over the floating result.
            call = g_variant_new("(sava{sv})", handover->name.c_str(), &parameter, &platform_data);
        } else {
            call = g_variant_new("(a{sv})", &platform_data);
        }
        GErrorPtr error;
        // An action goes to our own interface because its reply carries the output. A plain
        // activation uses the standard Activate, whose reply type is left unchecked. NO_AUTO_START
        // keeps the bus from launching a service for a name that was just given up; the call fails
        // instead and owner_gone becomes true.
        GVariantPtr reply(g_dbus_connection_call_sync(
            bus_.get(), name_.c_str(), path_.c_str(),
            handover ? kInstanceInterface : kApplicationInterface,
            handover ? "RunAction" : "Activate", call, handover ? G_VARIANT_TYPE("(s)") : nullptr,
            G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout, nullptr, GErrorOut(error)));
        if (reply) {
            // Activate has no output, so success is an outcome without a failure.
            if (!handover) return std::nullopt;
            const gchar* output = nullptr;
            g_variant_get(reply.get(), "(&s)", &output);
            return ActionOutcome::applied(output ? output : "");
        }
        // With both errors the bus found no one to deliver to, so the action cannot have run and
        // may be sent again.
        owner_gone = g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                     g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
        // The first is GDBus's own timeout and the other two come as D-Bus errors. In each case
        // the call may have been delivered, so whether the action ran is unknown and owner_gone
        // stays false.
        if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
            g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
            g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY))
            return ActionFailure{ActionFailure::Kind::Unanswered,
                                 "the running instance did not answer in time"};
        // The D-Bus error name tells what the instance meant. It is null for an error raised on
        // this side, which the three tests below allow for.
        GCharPtr remote(g_dbus_error_get_remote_error(error.get()));
        const bool refused = remote && std::string_view(remote.get()) == kInvalidArgs;
        const bool answered = remote && std::string_view(remote.get()) == kFailed;
        const bool failed = remote && std::string_view(remote.get()) == kActionFailed;
        // GDBus puts the error name in front of the message. Removing it leaves the sentence the
        // instance wrote; for other errors the name stays, as it helps to explain them.
        if (refused || answered || failed) g_dbus_error_strip_remote_error(error.get());
        // kFailed has its prefix removed but still counts as Unanswered, as do the errors not
        // recognised here. claim_name then does not treat the request as settled.
        return ActionFailure{refused  ? ActionFailure::Kind::Refused
                             : failed ? ActionFailure::Kind::Failed
                                      : ActionFailure::Kind::Unanswered,
                             error_message(error)};
    }

    static void claim_name(SingleInstance& instance, GDBusConnection* bus,
                           const std::optional<ActionCall>& handover);

    void unregister() {
        // The list is emptied before the loop, so the destructor finds nothing left to do after a
        // failed serve has already called this.
        for (guint id : std::exchange(registrations_, {}))
            g_dbus_connection_unregister_object(bus_.get(), id);
    }

  private:
    // GDBus checks the method and its signature against the introspection before this runs.
    static void on_method_call(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                               const gchar* /*path*/, const gchar* interface, const gchar* method,
                               GVariant* parameters, GDBusMethodInvocation* invocation,
                               gpointer self) {
        // self is the pointer given at registration. Each call must be answered once, here or
        // later through the reply that run_action passes on, or the caller waits until its
        // timeout.
        auto& object = *static_cast<BusObject*>(self);
        const std::string_view name(method);
        // Activate exists in two interfaces: one shows the window and the other runs an action.
        // The first branch takes the former, so the Activate tested further down can come from
        // org.gtk.Actions alone.
        const bool actions = std::string_view(interface) == kActionsInterface;
        if (!actions && name == "Activate") {
            GVariantPtr platform_data(g_variant_get_child_value(parameters, 0));
            const std::string startup_id = startup_id_of(platform_data.get());
            // Answered before the handler runs, so a later start is released at once even if the
            // activation has to wait for on_activate.
            g_dbus_method_invocation_return_value(invocation, nullptr);
            object.owner_.activated(startup_id);
        } else if (!actions && name == "Open") {
            g_dbus_method_invocation_return_dbus_error(invocation, kNotSupported,
                                                       "this application opens no files");
        } else if (name == "ActivateAction" || name == "Activate") {
            object.run_action(parameters, invocation, false);
        } else if (name == "RunAction") {
            object.run_action(parameters, invocation, true);
        } else if (name == "List") {
            GVariantBuilder list;
            g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
            for (const auto& action : object.owner_.actions_)
                g_variant_builder_add(&list, "s", action.name.c_str());
            // g_variant_new ends the builder and the invocation takes the result, so neither is
            // freed here.
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &list));
        } else if (name == "Describe") {
            const gchar* action_name = nullptr;
            // Borrowed from parameters; refuse gets its own copy in the CallRefusal.
            g_variant_get(parameters, "(&s)", &action_name);
            const InstanceAction* action = find_action(object.owner_.actions_, action_name);
            if (!action) {
                object.refuse(invocation, {CallRefusal::Kind::UnknownAction, action_name, {}, {}});
                return;
            }
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(@(bgav))", description_of(*action)));
        } else {  // DescribeAll
            GVariantBuilder all;
            g_variant_builder_init(&all, G_VARIANT_TYPE("a{s(bgav)}"));
            for (const auto& action : object.owner_.actions_)
                g_variant_builder_add(&all, "{s@(bgav)}", action.name.c_str(),
                                      description_of(action));
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{s(bgav)})", &all));
        }
    }

    void refuse(GDBusMethodInvocation* invocation, const CallRefusal& refusal) const {
        // The application's wording comes first if it has set one. The error name is the one
        // activate_owner turns back into Refused, so the other process shows this same text.
        const std::string reason =
            owner_.wording_ ? owner_.wording_(refusal) : english_reason(refusal);
        g_dbus_method_invocation_return_dbus_error(invocation, kInvalidArgs, reason.c_str());
    }

    // ActivateAction, org.gtk.Actions' Activate and our RunAction: (s action, av parameter,
    // a{sv} data); RunAction answers with the output too.
    void run_action(GVariant* parameters, GDBusMethodInvocation* invocation, bool with_output) {
        const gchar* name = nullptr;
        GVariant* parameter = nullptr;
        GVariant* platform_data = nullptr;
        // The name is borrowed from parameters, while the two @ formats return new references,
        // which the pointers below release.
        g_variant_get(parameters, "(&s@av@a{sv})", &name, &parameter, &platform_data);
        GVariantPtr parameter_owned(parameter);
        GVariantPtr platform_owned(platform_data);
        auto checked = action_call_of(owner_.actions_, name, parameter);
        if (auto* refusal = std::get_if<CallRefusal>(&checked)) {
            refuse(invocation, *refusal);
            return;
        }
        auto* call = std::get_if<ActionCall>(&checked);
        // Copied into a string because the reply below may run after the parameters are gone.
        const std::string startup_id = startup_id_of(platform_data);
        // As for Activate: an action that shows the window takes the focus with the launch's
        // time.
        GdkDisplay* display = gdk_display_get_default();
        // The X11 call is valid for an X11 display alone, so the backend is tested first.
        if (!startup_id.empty() && display != nullptr && GDK_IS_X11_DISPLAY(display))
            gdk_x11_display_set_startup_notification_id(display, startup_id.c_str());
        // The handler may answer long after this method has returned, so the lambda holds copies
        // and the invocation pointer. It must be called exactly once: the return functions take
        // over the invocation's reference, so a second call would use a released object, and no
        // call would leave the caller waiting.
        owner_.action_called(std::move(*call), [invocation, startup_id,
                                                with_output](const ActionOutcome& outcome) {
            if (const auto& failure = outcome.failure) {
                // The reverse of the mapping in activate_owner: InvalidArgs is read there as
                // Refused, kActionFailed as Failed and kFailed as Unanswered. Both places must
                // change together.
                const char* name = failure->kind == ActionFailure::Kind::Refused  ? kInvalidArgs
                                   : failure->kind == ActionFailure::Kind::Failed ? kActionFailed
                                                                                  : kFailed;
                g_dbus_method_invocation_return_dbus_error(invocation, name,
                                                           failure->message.c_str());
            } else if (with_output) {
                g_dbus_method_invocation_return_value(invocation,
                                                      g_variant_new("(s)", outcome.output.c_str()));
            } else {
                // A null value stands for an empty reply, which suits the two methods without an
                // out argument. RunAction declares one string and must go through the branch
                // above.
                g_dbus_method_invocation_return_value(invocation, nullptr);
            }
            // Told after a failure too, so the launcher's busy cursor does not stay until it times
            // out.
            if (!startup_id.empty()) gdk_notify_startup_complete_with_id(startup_id.c_str());
        });
    }

    // A reference, so the SingleInstance must outlive this object; it holds the object itself once
    // the name is owned.
    SingleInstance& owner_;
    GObjectPtr<GDBusConnection> bus_;
    std::string name_;
    std::string path_;
    std::vector<guint> registrations_;
};

// Owns the name for instance, or hands over to its owner. The instance stays Primary when the
// bus cannot settle it (the lock decides then).
void SingleInstance::BusObject::claim_name(SingleInstance& instance, GDBusConnection* bus,
                                           const std::optional<ActionCall>& handover) {
    // Held locally until the name is ours. Each other way out of this function destroys it and so
    // stops serving.
    auto object = std::make_unique<BusObject>(instance, bus, instance.identifier_);
    std::string failure;
    // role_ stays Primary on this return, which sends claim on to the lock.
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
            // From here on the object serves for as long as the instance keeps it.
            instance.bus_object_ = std::move(object);
            return;
        }
        bool owner_gone = false;
        auto outcome = object->activate_owner(handover, owner_gone);
        const auto& failure = outcome.failure;
        // Refused and Failed are answers too: a live owner has dealt with the request, so this
        // process must not start beside it, and the failure is passed on for the caller to report.
        if (!failure || failure->kind != ActionFailure::Kind::Unanswered) {
            instance.role_ = Role::HandedOver;
            instance.handover_failure_ = failure;
            instance.handover_output_ = outcome.output;
            instance.summary_ = "another instance owns the D-Bus name " + instance.identifier_ +
                                (handover ? "; it was asked to run the action " + handover->name
                                          : "; it was asked to show its window");
            return;
        }
        // The owner may have ended in the meantime (an update restarting it), leaving the
        // name free: try to own it again. An action that may have reached it is not sent again.
        unanswered = failure->message;
        // An action that timed out leaves after one attempt. One whose owner had gone goes round
        // again and may gain the name in own_name.
        if (handover && !owner_gone) break;
    }
    // A hung instance, or another program holding the name: the lock tells whether the
    // stores have a writer.
    instance.summary_ = "the owner of the D-Bus name " + instance.identifier_ +
                        " does not answer " + (handover ? "ActivateAction" : "Activate") + " (" +
                        unanswered + "); " + kLockOnly;
    // role_ is still Primary here, so the process may yet become the instance through the lock.
    // The stored failure tells the caller that its action got no answer.
    if (handover)
        instance.handover_failure_ = ActionFailure{ActionFailure::Kind::Unanswered, unanswered};
}

SingleInstance::SingleInstance(std::string identifier, std::vector<InstanceAction> actions)
    : identifier_(std::move(identifier)), actions_(std::move(actions)) {}

// Defined in this file because destroying bus_object_ needs the complete BusObject.
SingleInstance::~SingleInstance() = default;

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::string& identifier,
                                                      std::vector<InstanceAction> actions,
                                                      const std::optional<ActionCall>& handover) {
    std::unique_ptr<SingleInstance> instance(new SingleInstance(identifier, std::move(actions)));
    GErrorPtr error;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, GErrorOut(error)));
    if (!bus) {
        instance->summary_ = "no D-Bus session bus (" + error_message(error) + "); " + kLockOnly;
    } else if (!g_dbus_is_name(identifier.c_str()) || g_dbus_is_unique_name(identifier.c_str())) {
        // A unique name such as :1.42 has valid D-Bus syntax, but the bus assigns those itself and
        // they cannot be requested, so it is turned away like a malformed one.
        instance->summary_ = "the identifier " + identifier + " is no D-Bus name; " + kLockOnly;
    } else {
        BusObject::claim_name(*instance, bus.get(), handover);
        // claim_name changes the role when the owner has answered and in no other case. Returning
        // here leaves the lock file alone, as this process will not write the stores.
        if (instance->role_ != Role::Primary) return instance;
    }
    // Reached with the name owned as well as without a usable bus, so the lock is taken either
    // way.
    instance->take_lock();
    return instance;
}

void SingleInstance::take_lock() {
    const auto path = instance_lock_path(identifier_);
    // Three results are told apart: an error means the lock could not be tried, an empty lock that
    // someone else holds it, and a filled one that it is ours and role_ stays Primary.
    auto lock = InstanceLock::acquire(path);
    if (!lock) {
        role_ = Role::LockUnavailable;
        summary_ += "; the instance lock cannot be taken (" + lock.error().message +
                    "), so another instance may be writing the same files and this one does "
                    "not run. To recover: remove " +
                    path.string() + " if it is a link or anything but a regular file, make sure " +
                    path.parent_path().string() +
                    " is a folder of this user that it can write to, and start again";
        // Stops serving, so that a process which is not going to run does not accept Activate or
        // actions.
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
    // Kept in the instance, so the lock is held for as long as the instance lives.
    lock_ = std::move(*lock);
    summary_ += "; holds " + path.string();
}

void SingleInstance::on_activate(std::function<void()> handler) {
    // Set before the replay because deliver calls handler_. The list is moved out first, so an
    // activation that arrives during the loop goes straight to the handler and does not change the
    // vector being walked.
    handler_ = std::move(handler);
    for (const auto& startup_id : std::exchange(waiting_activations_, {})) deliver(startup_id);
}

void SingleInstance::on_action(ActionHandler handler) {
    action_handler_ = std::move(handler);
    // Replayed in order of arrival, each with its own reply, so a waiting D-Bus caller gets the
    // answer to its own call.
    for (auto& [call, reply] : std::exchange(waiting_actions_, {}))
        action_handler_(std::move(call), std::move(reply));
}

void SingleInstance::word_refusals(RefusalWording wording) {
    // Applies to later refusals; calls refused before this get the English text.
    wording_ = std::move(wording);
}

void SingleInstance::action_called(ActionCall call, ActionReply reply) {
    // Until on_action is called the D-Bus caller has no answer and its timeout keeps running, so a
    // slow start can make a later start report that the instance did not answer.
    if (!action_handler_) {
        waiting_actions_.emplace_back(std::move(call), std::move(reply));
        return;
    }
    action_handler_(std::move(call), std::move(reply));
}

void SingleInstance::activated(const std::string& startup_id) {
    if (!handler_) {
        // Each waiting activation keeps its own id, an empty one included, so two early starts
        // call the handler twice.
        waiting_activations_.push_back(startup_id);
        return;
    }
    deliver(startup_id);
}

void SingleInstance::deliver(const std::string& startup_id) {
    // The order matters: the user time is set before the handler presents a window, and the launch
    // is reported complete after it.
    GdkDisplay* display = gdk_display_get_default();
    // The id's timestamp becomes the user time that presenting a window uses.
    if (!startup_id.empty() && display != nullptr && GDK_IS_X11_DISPLAY(display))
        gdk_x11_display_set_startup_notification_id(display, startup_id.c_str());
    // Called without a check: activated and on_activate reach this point once a handler has been
    // set.
    handler_();
    // Unlike the user time above, this is not tied to X11 and needs no more than an id and a
    // display.
    if (!startup_id.empty() && display != nullptr)
        gdk_notify_startup_complete_with_id(startup_id.c_str());
}

}  // namespace deskview
