// System-wide shortcuts through keybinder's X11 key grabs.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <keybinder.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../../core/accelerator.hpp"
#include "app.hpp"
#include "gobject_ptr.hpp"
#include "shortcuts_facility.hpp"

namespace deskview {
namespace {

constexpr guint kReleasePollMs = 30;

// The page's accelerator text in keybinder's form ("<Control><Shift>P").
Result<std::string> grab_text(const std::string& shortcut) {
    auto accelerator = parse_accelerator(shortcut);
    if (!accelerator) {
        return make_error("invalid shortcut " + shortcut + ": " + accelerator.error().message);
    }
    std::string keystring = to_gtk_accelerator(*accelerator);
    guint keyval = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(keystring.c_str(), &keyval, &modifiers);
    if (keyval == 0) return make_error("invalid shortcut " + shortcut + ": unknown key");
    return keystring;
}

// The hardware keys that produce the accelerator's key symbol.
std::vector<KeyCode> keycodes_of(const std::string& keystring) {
    guint keyval = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(keystring.c_str(), &keyval, &modifiers);
    GdkKeymapKey* raw = nullptr;
    gint count = 0;
    std::vector<KeyCode> codes;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                          keyval, &raw, &count)) {
        std::unique_ptr<GdkKeymapKey, GFreeDeleter> keys(raw);
        for (gint i = 0; i < count; ++i)
            codes.push_back(static_cast<KeyCode>(keys.get()[i].keycode));
    }
    return codes;
}

// The desktop session, not this process's display: under Wayland the app runs on XWayland,
// where key grabs only see keys while an X11 window has the focus.
std::string session_type() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    const char* wayland_display = std::getenv("WAYLAND_DISPLAY");
    bool wayland = (type != nullptr && std::string_view(type) == "wayland") ||
                   (wayland_display != nullptr && *wayland_display != '\0');
    return wayland ? "wayland" : "x11";
}

bool any_key_down(const std::vector<KeyCode>& codes) {
    char keymap[32] = {};
    XQueryKeymap(gdk_x11_display_get_xdisplay(gdk_display_get_default()), keymap);
    for (KeyCode code : codes) {
        if (keymap[code / 8] & (1 << (code % 8))) return true;
    }
    return false;
}

class GlobalShortcuts {
  public:
    using Fired = std::function<void(const std::string& window_label, const std::string& shortcut)>;

    explicit GlobalShortcuts(Fired fired) : fired_(std::move(fired)) {
        keybinder_init();
        // Uncooked: the grab is exactly the modifiers written, with the upper-case symbol that
        // X11 reports for a letter typed with Shift.
        keybinder_set_use_cooked_accelerators(FALSE);
    }
    ~GlobalShortcuts() {
        if (gdk_display_get_default() != nullptr) unregister_all();  // the X server may be gone
    }
    GlobalShortcuts(const GlobalShortcuts&) = delete;
    GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

    Result<void> register_shortcut(const std::string& window_label, const std::string& shortcut) {
        auto keystring = grab_text(shortcut);
        if (!keystring) return keystring.error();
        if (bindings_.count(*keystring) != 0) {
            return make_error("shortcut " + shortcut + " is already registered");
        }
        auto codes = keycodes_of(*keystring);
        // X grabs keys, not symbols: a symbol no key of this keyboard types can never fire.
        if (codes.empty()) {
            return make_error("failed to register shortcut " + shortcut +
                              ": no key on this keyboard types it");
        }
        auto binding = std::make_unique<Binding>(
            Binding{this, window_label, shortcut, *keystring, std::move(codes)});
        if (!keybinder_bind(keystring->c_str(), &GlobalShortcuts::on_pressed, binding.get())) {
            return make_error("failed to register shortcut " + shortcut +
                              ": the key is taken by another application");
        }
        bindings_.emplace(*keystring, std::move(binding));
        return {};
    }

    Result<void> unregister(const std::string& shortcut) {
        auto keystring = grab_text(shortcut);
        if (!keystring) return keystring.error();
        if (auto found = bindings_.find(*keystring); found != bindings_.end()) {
            release(*found->second);
            bindings_.erase(found);
            hand_keys_back();
        }
        return {};
    }

    void unregister_all() {
        for (auto& [keystring, binding] : bindings_) release(*binding);
        bindings_.clear();
        hand_keys_back();
    }

    Result<bool> is_registered(const std::string& shortcut) const {
        auto keystring = grab_text(shortcut);
        if (!keystring) return keystring.error();
        return bindings_.count(*keystring) != 0;
    }

  private:
    struct Binding {
        GlobalShortcuts* owner;
        std::string window_label;
        std::string shortcut;  // as the page wrote it, for the event
        std::string keystring;
        std::vector<KeyCode> keycodes;
        guint release_watch = 0;  // polls for the key going up while it is held
    };

    static void release(Binding& binding) {
        keybinder_unbind_all(binding.keystring.c_str());
        if (binding.release_watch != 0) g_source_remove(binding.release_watch);
    }

    // Xlib buffers the ungrab requests: wait until the server has done them, so the keys are
    // free for other clients when the call returns.
    static void hand_keys_back() { gdk_display_sync(gdk_display_get_default()); }

    // X11 auto-repeat sends a held key's press again and again: a binding fires once, then
    // ignores its presses until the key is physically up.
    static void on_pressed(const char*, void* data) {
        auto& binding = *static_cast<Binding*>(data);
        if (binding.release_watch != 0) return;
        binding.release_watch = g_timeout_add(kReleasePollMs, &GlobalShortcuts::poll_release, data);
        binding.owner->fired_(binding.window_label, binding.shortcut);
    }

    static gboolean poll_release(gpointer data) {
        auto& binding = *static_cast<Binding*>(data);
        if (any_key_down(binding.keycodes)) return G_SOURCE_CONTINUE;
        binding.release_watch = 0;
        return G_SOURCE_REMOVE;
    }

    Fired fired_;
    std::map<std::string, std::unique_ptr<Binding>> bindings_;  // by keystring
};

}  // namespace

Result<Operations> install_shortcuts(App& app) {
    const OperationsRecorder recorder(app.commands());
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
        return make_error("system-wide shortcuts need an X11 display");
    }
    auto shortcuts = std::make_shared<GlobalShortcuts>(
        [&app](const std::string& window_label, const std::string& shortcut) {
            app.emit_to(window_label, "deskview://shortcut",
                        Json{{"shortcut", shortcut}, {"state", "Pressed"}});
        });
    app.state().manage(shortcuts);

    const ArgSpec shortcut{"shortcut", ArgType::String};
    const auto text = [](const Invocation& call) {
        return call.args["shortcut"].get<std::string>();
    };
    app.commands().add_facility(
        "shortcut|register", {shortcut}, [shortcuts, text](const Invocation& call) {
            return null_or_error(shortcuts->register_shortcut(call.window_label, text(call)));
        });
    app.commands().add_facility("shortcut|unregister", {shortcut},
                                [shortcuts, text](const Invocation& call) {
                                    return null_or_error(shortcuts->unregister(text(call)));
                                });
    app.commands().add_facility("shortcut|unregister_all", {}, [shortcuts](const Invocation&) {
        shortcuts->unregister_all();
        return Result<Json>(nullptr);
    });
    app.commands().add_facility("shortcut|is_registered", {shortcut},
                                [shortcuts, text](const Invocation& call) -> Result<Json> {
                                    auto registered = shortcuts->is_registered(text(call));
                                    if (!registered) return registered.error();
                                    return Json(*registered);
                                });
    app.commands().add_facility("shortcut|session_type", {}, [](const Invocation&) {
        return Result<Json>(Json(session_type()));
    });
    return recorder.added();
}

}  // namespace deskview
