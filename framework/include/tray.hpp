// Tray icon with a menu (StatusNotifierItem through Ayatana AppIndicator, menu over dbusmenu).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../core/result.hpp"

namespace deskview {

class App;

// A shared handle to an item in a menu. Changes go to the visible menu at once; calls from
// other threads are forwarded to the main thread. Check items change their mark only through
// set_checked, never by themselves when chosen.
class MenuItem {
  public:
    virtual ~MenuItem() = default;
    virtual const std::string& id() const = 0;
    // What the menu shows now. Main thread.
    virtual std::string current_label() const = 0;
    virtual bool is_enabled() const = 0;
    virtual bool is_checked() const = 0;  // false for items that are not check items
    // The accelerator as the menu writes it ("Ctrl+,"); empty when it shows none.
    virtual std::string accelerator_label() const = 0;
    virtual void set_label(const std::string& label) = 0;
    virtual void set_enabled(bool enabled) = 0;
    virtual void set_checked(bool checked) = 0;  // check items only
    // An accelerator in page notation ("CmdOrCtrl+Shift+Space"); nullopt, an empty or an
    // unparsable text shows none. Returns false when the text was not a valid accelerator.
    virtual bool set_accelerator(const std::optional<std::string>& accelerator) = 0;
};

struct MenuEntry;

// Menu description, built before the tray exists.
struct MenuItemSpec {
    enum class Kind { Normal, Check, Submenu, Separator };
    Kind kind = Kind::Normal;
    std::string id;  // empty: a unique id is generated
    std::string label;
    bool enabled = true;
    bool checked = false;
    std::optional<std::string> accelerator;
    std::vector<MenuItemSpec> children;  // for Submenu
};

struct TrayConfig {
    std::string id;
    // The glyph as drawn on panels that show a fixed image.
    std::vector<unsigned char> icon_png;
    // The same glyph as a symbolic SVG, which panels recolour to their text colour; empty when
    // there is none. When given, the item names it and the PNG becomes the fallback.
    std::string icon_symbolic_svg;
    std::vector<MenuItemSpec> menu;
    std::function<void(const std::string& item_id)> on_menu_event;  // main thread
    // Called when a panel starts or stops showing the icon (main thread), with the reason
    // when it does not. A host missing at start is reported after a few seconds of grace.
    std::function<void(bool available, const std::string& reason)> on_availability_changed;
};

class Tray {
  public:
    virtual ~Tray() = default;
    // Handles of every item, in menu order (depth first), separators excluded.
    virtual std::vector<std::shared_ptr<MenuItem>> items() const = 0;
    virtual std::shared_ptr<MenuItem> item(const std::string& id) const = 0;
    // Whether a StatusNotifierItem host shows the icon; assumed during the start grace.
    // Main thread.
    virtual bool available() const = 0;
};

// Whether an entry of the watcher's RegisteredStatusNotifierItems ("<bus name><object path>"
// or the bus name alone) belongs to the connection with that unique name. ":1.2" does not own
// ":1.23/StatusNotifierItem".
bool is_item_of_connection(std::string_view entry, std::string_view unique_name);

// Main thread only. Fails when the PNG does not decode ("..." from the decoder), the icon files
// cannot be written, or the menu cannot be built. The tray lives as long as the app.
Result<Tray*> create_tray(App& app, TrayConfig config);

}  // namespace deskview
