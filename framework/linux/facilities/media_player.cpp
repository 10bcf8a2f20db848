// The MPRIS media player: the bus name and the object at /org/mpris/MediaPlayer2 while the
// application enables it, its properties from what the page publishes.
#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../../core/log.hpp"
#include "app.hpp"
#include "gobject_ptr.hpp"
#include "media_player_facility.hpp"

namespace deskview {
namespace {

// Exposes the application on the session bus as an MPRIS player. Two command handlers drive it:
// one switches the player on or off, the other stores a new snapshot of status, track and volume.
// State flows outward: a snapshot is kept, compared with the last one, and the differences are
// signalled, while property reads are answered from the same snapshot. Control flows inward: bus
// method calls and volume writes become requests to the configured callback and never alter the
// snapshot themselves, so a change becomes visible once the application publishes it.
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kLogSource = "media_player";
// GDBus checks incoming calls against this XML before the handlers run, so they rely on its names
// and types without checking again. A method or property added here also needs a branch in the
// handlers below, as their last cases catch whatever they do not name.
constexpr const char* kIntrospection =
    "<node><interface name='org.mpris.MediaPlayer2'>"
    "<method name='Raise'/><method name='Quit'/>"
    "<property name='CanQuit' type='b' access='read'/>"
    "<property name='CanRaise' type='b' access='read'/>"
    "<property name='HasTrackList' type='b' access='read'/>"
    "<property name='Identity' type='s' access='read'/>"
    "<property name='DesktopEntry' type='s' access='read'/>"
    "<property name='SupportedUriSchemes' type='as' access='read'/>"
    "<property name='SupportedMimeTypes' type='as' access='read'/>"
    "</interface><interface name='org.mpris.MediaPlayer2.Player'>"
    "<method name='Next'/><method name='Previous'/><method name='Pause'/>"
    "<method name='PlayPause'/><method name='Stop'/><method name='Play'/>"
    "<method name='Seek'><arg type='x' name='Offset' direction='in'/></method>"
    "<method name='SetPosition'><arg type='o' name='TrackId' direction='in'/>"
    "<arg type='x' name='Position' direction='in'/></method>"
    "<method name='OpenUri'><arg type='s' name='Uri' direction='in'/></method>"
    "<signal name='Seeked'><arg type='x' name='Position'/></signal>"
    "<property name='PlaybackStatus' type='s' access='read'/>"
    "<property name='Rate' type='d' access='readwrite'/>"
    "<property name='Metadata' type='a{sv}' access='read'/>"
    "<property name='Volume' type='d' access='readwrite'/>"
    "<property name='Position' type='x' access='read'/>"
    "<property name='MinimumRate' type='d' access='read'/>"
    "<property name='MaximumRate' type='d' access='read'/>"
    "<property name='CanGoNext' type='b' access='read'/>"
    "<property name='CanGoPrevious' type='b' access='read'/>"
    "<property name='CanPlay' type='b' access='read'/>"
    "<property name='CanPause' type='b' access='read'/>"
    "<property name='CanSeek' type='b' access='read'/>"
    "<property name='CanControl' type='b' access='read'/>"
    "</interface></node>";

// Parsed on the first call and never freed, so each later enable registers from the same
// description.
GDBusNodeInfo* introspection() {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    return node;
}

// One complete snapshot of what the bus shows. The defaults are what clients read when the player
// is enabled before anything was published.
struct Published {
    std::string status = "Stopped";
    std::string title;
    std::string artist;
    std::string track;
    double volume = 1;
    // Whether Next and Previous have anywhere to go (a mix with no presets has not).
    bool can_go_next = true;
    bool can_go_previous = true;
};

// A track id is an object path: what is not a letter, a digit or _ becomes _.
std::string path_segment(const std::string& text) {
    // An object path may not hold an empty element, hence the placeholder for empty text.
    std::string segment = text.empty() ? "none" : text;
    // Works on bytes and ignores the locale: "Rain 2.m4a" becomes "Rain_2_m4a", and a letter of
    // two UTF-8 bytes becomes two underscores. Different texts can end up the same, as "a-b" and
    // "a.b" both give "a_b".
    for (char& c : segment)
        if (!g_ascii_isalnum(c) && c != '_') c = '_';
    return segment;
}

// The length of 0 is given because the array pointer is null. The result is a floating reference,
// which the receiving GVariant call or GDBus takes over.
GVariant* no_strings() {
    return g_variant_new_strv(nullptr, 0);
}

// Registered with GDBus by its raw address, so it can be neither copied nor moved, and it must
// take back its registrations before it dies.
class MediaPlayer {
  public:
    explicit MediaPlayer(MediaPlayerConfig config) : config_(std::move(config)) {}
    ~MediaPlayer() { disable(); }
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    // Calling it again while enabled succeeds and does nothing. The connection is kept across
    // disable, so a later enable skips the bus lookup. Success means that the objects are served;
    // the name is requested asynchronously, and losing it is handled in on_name_lost.
    Result<void> enable() {
        if (!registrations_.empty()) return {};
        if (!bus_) {
            GErrorPtr error;
            bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, GErrorOut(error)));
            if (!bus_) return make_error("no session bus: " + error_message(error));
        }
        static const GDBusInterfaceVTable vtable{
            on_method_call, on_get_property, on_set_property, {}};
        // The interface list ends with a null pointer. Each interface gets an id of its own at the
        // same path.
        for (GDBusInterfaceInfo** info = introspection()->interfaces; *info != nullptr; ++info) {
            GErrorPtr error;
            const guint id = g_dbus_connection_register_object(bus_.get(), kPath, *info, &vtable,
                                                               this, nullptr, GErrorOut(error));
            if (id == 0) {
                // Takes back an interface registered earlier in this loop; otherwise the non-empty
                // list would make the next enable believe that everything is in place.
                disable();
                return make_error(std::string("cannot serve ") + kPath + ": " +
                                  error_message(error));
            }
            registrations_.push_back(id);
        }
        // Comes after the registrations, so a client that reacts to the name appearing finds the
        // objects already there.
        own(base_name());
        return {};
    }

    // The name goes at once: panels drop the player as soon as the bus says so.
    void disable() {
        // Both members are emptied as their ids are handed over, so a second call, such as the
        // destructor's after an explicit disable, finds nothing left to release.
        if (owner_ != 0) g_bus_unown_name(std::exchange(owner_, 0));
        for (guint id : std::exchange(registrations_, {}))
            g_dbus_connection_unregister_object(bus_.get(), id);
    }

    // Signals just the properties that differ from the last snapshot. If the title and the status
    // change together, one signal carries PlaybackStatus and the whole Metadata dictionary; if
    // nothing changes, none is sent.
    void publish(Published next) {
        std::vector<const char*> changed;
        if (next.status != state_.status) changed.push_back("PlaybackStatus");
        if (next.title != state_.title || next.artist != state_.artist ||
            next.track != state_.track)
            changed.push_back("Metadata");
        if (next.volume != state_.volume) changed.push_back("Volume");
        if (next.can_go_next != state_.can_go_next) changed.push_back("CanGoNext");
        if (next.can_go_previous != state_.can_go_previous) changed.push_back("CanGoPrevious");
        // Must come before the signal is built, since player_property reads state_. It also comes
        // before the check for being enabled, so what is published while disabled is there for
        // clients after the next enable.
        state_ = std::move(next);
        if (changed.empty() || registrations_.empty()) return;
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
        for (const char* name : changed)
            g_variant_builder_add(&properties, "{sv}", name, player_property(name));
        // The null destination broadcasts the signal. Building the tuple uses up the builder, and
        // the emit call takes over the floating tuple, so nothing is left to free here.
        g_dbus_connection_emit_signal(
            bus_.get(), nullptr, kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
            g_variant_new("(sa{sv}@as)", kPlayerInterface, &properties, no_strings()), nullptr);
    }

  private:
    std::string base_name() const { return "org.mpris.MediaPlayer2." + config_.name; }

    // With DO_NOT_QUEUE a name that is taken is reported through on_name_lost at once, instead of
    // this player waiting in line for it. The name is remembered so that the callback can tell the
    // first try from the second.
    void own(const std::string& name) {
        owned_name_ = name;
        owner_ = g_bus_own_name_on_connection(bus_.get(), name.c_str(),
                                              G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, nullptr,
                                              on_name_lost, this, nullptr);
    }

    // Another player of the same name runs (another instance, on another lock): this one
    // takes a name of its own, as MPRIS players do.
    static void on_name_lost(GDBusConnection* /*bus*/, const gchar* name, gpointer self) {
        auto& player = *static_cast<MediaPlayer*>(self);
        // Ignores a loss seen after disable, which would otherwise take a name with no objects
        // behind it.
        if (player.owner_ == 0) return;
        // Only the plain name has a fallback: process 4242 then asks for the same name with
        // ".instance4242" added. Losing that one too is just logged, so there is no endless retry.
        // The old id is released before own overwrites it; the registered objects stay, as they
        // belong to the connection and not to the name.
        if (player.owned_name_ == player.base_name()) {
            g_bus_unown_name(std::exchange(player.owner_, 0));
            player.own(player.base_name() + ".instance" + std::to_string(getpid()));
            return;
        }
        log(LogLevel::Warn, kLogSource, std::string("cannot own the bus name ") + name);
    }

    // Builds the dictionary afresh from the snapshot for each read and each signal. The configured
    // prefix has to be a valid object path itself, because only the track part is cleaned up.
    GVariant* metadata() const {
        GVariantBuilder entries;
        g_variant_builder_init(&entries, G_VARIANT_TYPE("a{sv}"));
        // MPRIS's own path for "no track"; a player with nothing selected has none.
        const std::string track = state_.track.empty()
                                      ? "/org/mpris/MediaPlayer2/TrackList/NoTrack"
                                      : config_.track_prefix + "/" + path_segment(state_.track);
        g_variant_builder_add(&entries, "{sv}", "mpris:trackid",
                              g_variant_new_object_path(track.c_str()));
        g_variant_builder_add(&entries, "{sv}", "xesam:title",
                              g_variant_new_string(state_.title.c_str()));
        // xesam:artist is a list of strings by definition, so the single artist is wrapped in one;
        // an empty artist gives a list with one empty string.
        const char* artists[] = {state_.artist.c_str()};
        g_variant_builder_add(&entries, "{sv}", "xesam:artist", g_variant_new_strv(artists, 1));
        if (!config_.art_url.empty())
            g_variant_builder_add(&entries, "{sv}", "mpris:artUrl",
                                  g_variant_new_string(config_.art_url.c_str()));
        return g_variant_builder_end(&entries);
    }

    // Serves both property reads and the change signal, so the two cannot disagree. The type
    // returned must match the one in kIntrospection; a name without a branch comes out as a
    // boolean true.
    GVariant* player_property(std::string_view name) const {
        if (name == "PlaybackStatus") return g_variant_new_string(state_.status.c_str());
        if (name == "Metadata") return metadata();
        if (name == "Volume") return g_variant_new_double(state_.volume);
        if (name == "Position") return g_variant_new_int64(0);
        if (name == "Rate" || name == "MinimumRate" || name == "MaximumRate")
            return g_variant_new_double(1);
        if (name == "CanSeek") return g_variant_new_boolean(FALSE);
        if (name == "CanGoNext") return g_variant_new_boolean(state_.can_go_next);
        if (name == "CanGoPrevious") return g_variant_new_boolean(state_.can_go_previous);
        return g_variant_new_boolean(TRUE);  // CanPlay, CanPause, CanControl
    }

    GVariant* root_property(std::string_view name) const {
        if (name == "Identity") return g_variant_new_string(config_.identity.c_str());
        if (name == "DesktopEntry") return g_variant_new_string(config_.desktop_entry.c_str());
        if (name == "SupportedUriSchemes" || name == "SupportedMimeTypes") return no_strings();
        return g_variant_new_boolean(name != "HasTrackList");  // CanQuit, CanRaise
    }

    void request(const std::string& what, const Json& parameter = nullptr) const {
        if (config_.on_request) config_.on_request(what, parameter);
    }

    static void on_method_call(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                               const gchar* /*path*/, const gchar* interface, const gchar* method,
                               GVariant* /*parameters*/, GDBusMethodInvocation* invocation,
                               gpointer self) {
        const auto& player = *static_cast<MediaPlayer*>(self);
        const std::string_view name(method);
        // Answered before the request is made, so the caller has its reply whatever the callback
        // does, quitting included. This call takes over the invocation, which must not be touched
        // afterwards.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        // The root interface declares two methods, so whatever is not Raise is Quit.
        if (std::string_view(interface) != kPlayerInterface) {
            player.request(name == "Raise" ? "show" : "quit");
        } else if (name == "Play") {
            player.request("play");
        } else if (name == "Pause" || name == "Stop") {
            // Stopping keeps the selection: it is the bar's pause.
            player.request("pause");
        } else if (name == "PlayPause") {
            player.request("toggle-playback");
        } else if (name == "Next") {
            player.request("next");
        } else if (name == "Previous") {
            player.request("previous");
        }
        // Seek, SetPosition and OpenUri: a loop and a stream have no position or files.
    }

    static GVariant* on_get_property(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                                     const gchar* /*path*/, const gchar* interface,
                                     const gchar* property, GError** /*error*/, gpointer self) {
        const auto& player = *static_cast<MediaPlayer*>(self);
        return std::string_view(interface) == kPlayerInterface ? player.player_property(property)
                                                               : player.root_property(property);
    }

    // Reached for Rate and Volume alone, the two properties declared writable. Both have type d,
    // which is why the value is read as a double before the name is looked at.
    static gboolean on_set_property(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                                    const gchar* /*path*/, const gchar* /*interface*/,
                                    const gchar* property, GVariant* value, GError** error,
                                    gpointer self) {
        const auto& player = *static_cast<MediaPlayer*>(self);
        const double number = g_variant_get_double(value);
        if (std::string_view(property) == "Rate") {
            // Minimum and maximum are 1: loops and a stream have one speed.
            if (number == 1.0) return TRUE;
            g_set_error_literal(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                "the rate is always 1");
            return FALSE;
        }
        const double volume = number;
        // Has to precede the clamp, which would let NaN through, as every comparison with it is
        // false.
        if (!std::isfinite(volume)) {
            g_set_error_literal(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                "the volume is no number");
            return FALSE;
        }
        // Out-of-range values are pulled in rather than refused: 1.4 asks for 1 and -0.2 for 0.
        // The stored volume stays as it was until the application publishes the new one.
        player.request("volume", std::clamp(volume, 0.0, 1.0));
        return TRUE;
    }

    MediaPlayerConfig config_;
    GObjectPtr<GDBusConnection> bus_;
    // Non-empty exactly while the objects are served; enable and publish use it as the "enabled"
    // flag.
    std::vector<guint> registrations_;
    guint owner_ = 0;
    std::string owned_name_;
    // Has no lock: GDBus runs the callbacks in the main context of the thread that called enable,
    // so publish belongs on that thread too.
    Published state_;
};

// The values MPRIS allows for PlaybackStatus, spelled as they go out on the bus.
const char* const kStatuses[] = {"Playing", "Paused", "Stopped"};

}  // namespace

// The recorder is created before the commands are added, so that it can return them as this
// facility's operations. A second install fails before any command or exit hook is added.
Result<Operations> install_media_player(App& app, MediaPlayerConfig config) {
    const OperationsRecorder recorder(app.commands());
    auto player = std::make_shared<MediaPlayer>(std::move(config));
    if (!app.state().manage(player)) return make_error("the media player is installed already");
    // The handlers hold shared references to the player, so the name is given up explicitly on
    // exit instead of waiting for the last reference to go.
    app.on_exit([player] { player->disable(); });

    app.commands().add_facility("media|enable", {{"on", ArgType::Boolean}},
                                [player](Invocation&& call) -> Result<Json> {
                                    if (!call.args["on"].get<bool>()) {
                                        player->disable();
                                        return Json(nullptr);
                                    }
                                    return null_or_error(player->enable());
                                });
    app.commands().add_facility(
        "media|publish",
        {{"status", ArgType::String},
         {"title", ArgType::String},
         {"artist", ArgType::String},
         {"track", ArgType::String},
         {"volume", ArgType::Number},
         {"canGoNext", ArgType::Boolean, false},
         {"canGoPrevious", ArgType::Boolean, false}},
        [player](Invocation&& call) -> Result<Json> {
            // Starts from the defaults, not from the last snapshot: a call that leaves out
            // canGoNext sets it back to true, even if the call before said false. Every check
            // comes before publish, so a refused call leaves the old snapshot in place.
            Published next;
            next.status = call.args["status"].get<std::string>();
            if (std::find(std::begin(kStatuses), std::end(kStatuses), next.status) ==
                std::end(kStatuses))
                return make_error("unknown playback status " + next.status);
            next.volume = call.args["volume"].get<double>();
            if (call.args.contains("canGoNext"))
                next.can_go_next = call.args["canGoNext"].get<bool>();
            if (call.args.contains("canGoPrevious"))
                next.can_go_previous = call.args["canGoPrevious"].get<bool>();
            // Unlike a volume set over the bus, one outside the range is refused here, not
            // clamped. A NaN would also differ from itself and so be signalled as a change on each
            // publish.
            if (!std::isfinite(next.volume) || next.volume < 0 || next.volume > 1)
                return make_error("the volume is not between 0 and 1");
            next.title = call.args["title"].get<std::string>();
            next.artist = call.args["artist"].get<std::string>();
            next.track = call.args["track"].get<std::string>();
            player->publish(std::move(next));
            return Json(nullptr);
        });
    return recorder.added();
}

}  // namespace deskview
