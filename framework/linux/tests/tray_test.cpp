// The tray as a panel sees it: a stand-in StatusNotifierWatcher on the test session bus takes
// the item's registration, then the icon and the menu are read back over D-Bus (dbusmenu).
#include "tray.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "facility_fake_app.hpp"
#include "gobject_ptr.hpp"

namespace {

namespace fs = std::filesystem;
using deskview::GErrorOut;
using deskview::GErrorPtr;
using deskview::GObjectPtr;
using deskview::GVariantPtr;
using deskview::MenuItemSpec;
using facility_test::FakeApp;
using facility_test::pump_until;
using Kind = MenuItemSpec::Kind;

// GDBus dispatches by this description: a call or property read that is not declared here is
// answered with an error before it reaches on_call or on_get_property. The declared types also
// bind the handlers, so on_get_property has to hand back "as", "b" and "i" values for the three
// properties.
constexpr const char* kWatcherXml = R"(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  </interface>
</node>)";

// Enough of a panel's watcher for an item to register with it, plus a client connection that
// reads the item back.
class StandInWatcher {
  public:
    // Opens a connection of its own instead of the shared one from g_bus_get, so the watcher and
    // the item talk as two separate bus peers. Without a bus it records a failure and returns
    // early with both ids still 0, which the destructor relies on.
    StandInWatcher() {
        GErrorPtr error;
        const std::string address = deskview::take_string(
            g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, GErrorOut(error)));
        // MESSAGE_BUS_CONNECTION makes GDBus send Hello and receive a unique name; without that
        // the connection could not own the watcher's name further down.
        bus_ = GObjectPtr<GDBusConnection>(g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, GErrorOut(error)));
        if (!bus_) {
            ADD_FAILURE() << "no session bus: " << deskview::error_message(error);
            return;
        }
        node_.reset(g_dbus_node_info_new_for_xml(kWatcherXml, nullptr));
        // set_property stays null from the value initialisation, which fits a description whose
        // properties are all read-only.
        static const GDBusInterfaceVTable vtable = [] {
            GDBusInterfaceVTable table{};
            table.method_call = &StandInWatcher::on_call;
            table.get_property = &StandInWatcher::on_get_property;
            return table;
        }();
        // The object goes up before the name is requested. An item may register the moment the
        // name appears, and its call must find the object already there.
        object_id_ = g_dbus_connection_register_object(bus_.get(), "/StatusNotifierWatcher",
                                                       node_->interfaces[0], &vtable, this, nullptr,
                                                       nullptr);
        // The request is asynchronous: the acquired callback runs from the main loop, so owned_
        // changes only while the loop is pumped below. It receives this as plain data, so the
        // watcher must stay at one address.
        owner_id_ = g_bus_own_name_on_connection(
            bus_.get(), "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const char*, gpointer self) {
                static_cast<StandInWatcher*>(self)->owned_ = true;
            },
            nullptr, this, nullptr);
        EXPECT_TRUE(pump_until([this] { return owned_; })) << "watcher name not acquired";
    }
    // An id of 0 means the constructor never got that far. Giving up the name is what tells the
    // tray that the watcher has left, which the availability test brings about by destroying this
    // object in mid-test. bus_ is released after this body, so both calls still have their
    // connection.
    ~StandInWatcher() {
        if (owner_id_ != 0) g_bus_unown_name(owner_id_);
        if (object_id_ != 0) g_dbus_connection_unregister_object(bus_.get(), object_id_);
    }

    // The registration arrives through on_call while the loop is pumped, so this has to run on the
    // main loop's thread. False means the wait ran out with no registration.
    bool wait_for_item() {
        return pump_until([this] { return !item_name_.empty(); });
    }

    // Calls a method of the registered item and waits for the answer; null on an error.
    GVariantPtr call(const char* interface, const char* method, GVariant* parameters,
                     const std::string& path) {
        // done is kept apart from answer because a failed call also ends the wait, and then answer
        // is null.
        struct Pending {
            GVariantPtr answer;
            bool done = false;
        } pending;
        // The item lives in this same process and answers from the same main loop. A synchronous
        // call would block that loop and get nothing but the 5000 ms timeout, hence the
        // asynchronous call with pumping. A floating parameters variant is consumed by the call,
        // so callers pass g_variant_new results without freeing them.
        g_dbus_connection_call(
            bus_.get(), item_name_.c_str(), path.c_str(), interface, method, parameters, nullptr,
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto& pending = *static_cast<Pending*>(data);
                pending.answer.reset(
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
                pending.done = true;
            },
            &pending);
        pump_until([&pending] { return pending.done; });
        // A member of a local is not moved implicitly on return, and this pointer is to be handed
        // over, so the move is spelled out.
        return std::move(pending.answer);
    }

    // The item's org.kde.StatusNotifierItem properties.
    std::map<std::string, GVariantPtr> item_properties() {
        // Stays empty when the call fails, so callers test for a key with count() before they use
        // its value.
        std::map<std::string, GVariantPtr> properties;
        auto answer = call("org.freedesktop.DBus.Properties", "GetAll",
                           g_variant_new("(s)", "org.kde.StatusNotifierItem"), item_path_);
        if (!answer) return properties;
        GVariantIter* iter = nullptr;
        g_variant_get(answer.get(), "(a{sv})", &iter);
        const char* key = nullptr;
        GVariant* value = nullptr;
        // The loop unrefs value before each new round, so a value that is kept needs a reference
        // of its own. key is borrowed from the answer and copied into the map's string.
        while (g_variant_iter_loop(iter, "{&sv}", &key, &value)) {
            properties[key] = GVariantPtr(g_variant_ref(value));
        }
        g_variant_iter_free(iter);
        return properties;
    }

    const std::string& item_path() const { return item_path_; }

  private:
    // Stores where the registered item can be reached. Sender ":1.5" with
    // "/org/ayatana/NotificationItem/tray" gives that name and that path;
    // "org.kde.StatusNotifierItem-5-1" gives the bus name itself and the fixed path
    // "/StatusNotifierItem". A later registration replaces an earlier one.
    static void on_call(GDBusConnection*, const char* sender, const char*, const char*,
                        const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                        gpointer data) {
        auto& self = *static_cast<StandInWatcher*>(data);
        if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
            const char* service = nullptr;
            // "&s" borrows the text from parameters, so it is valid only during this call; the
            // assignments below copy it.
            g_variant_get(parameters, "(&s)", &service);
            // Items name either their object path (on the caller's connection) or a bus name.
            if (service[0] == '/') {
                self.item_name_ = sender;
                self.item_path_ = service;
            } else {
                self.item_name_ = service;
                self.item_path_ = "/StatusNotifierItem";
            }
        }
        // Every method gets an answer, RegisterStatusNotifierHost included, or its caller would
        // wait for its timeout. Null stands for the empty tuple, which matches methods declared
        // without out arguments.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    // GDBus passes on declared properties only, so once the two names below are ruled out, what is
    // left is RegisteredStatusNotifierItems.
    static GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                     const char* property, GError**, gpointer data) {
        if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) {
            // Claims a host although no panel is running, so that an item which asks finds
            // somebody to show it.
            return g_variant_new_boolean(TRUE);
        }
        if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
        const auto& self = *static_cast<StandInWatcher*>(data);
        if (self.item_name_.empty()) return g_variant_new_strv(nullptr, 0);
        // No separator is needed because the path starts with a slash: ":1.5" and
        // "/org/ayatana/NotificationItem/tray" join to ":1.5/org/ayatana/NotificationItem/tray",
        // the form is_item_of_connection is tested with below.
        const std::string item = self.item_name_ + self.item_path_;
        const char* items[] = {item.c_str(), nullptr};
        return g_variant_new_strv(items, 1);
    }

    // GDBusNodeInfo is reference counted but is no GObject, so it needs its own unref function.
    struct NodeInfoDeleter {
        void operator()(GDBusNodeInfo* node) const { g_dbus_node_info_unref(node); }
    };

    GObjectPtr<GDBusConnection> bus_;
    std::unique_ptr<GDBusNodeInfo, NodeInfoDeleter> node_;
    guint object_id_ = 0;
    guint owner_id_ = 0;
    bool owned_ = false;
    // on_call sets the name and the path together; an empty name means that nothing has registered
    // yet.
    std::string item_name_;
    std::string item_path_;
};

// One entry of the exported menu, as dbusmenu's GetLayout describes it.
struct Entry {
    // dbusmenu leaves out properties that have their default value, so the initial values here are
    // what an absent property means: enabled, no toggle, toggle state -1. parse_entry overwrites
    // only what it finds.
    int id = 0;
    std::string label;
    std::string type;  // "separator" or empty
    bool enabled = true;
    std::string toggle_type;
    int toggle_state = -1;
    // One inner list per key combination, modifiers first and the key last, such as {"Control",
    // "Shift", "space"}.
    std::vector<std::vector<std::string>> shortcut;
    std::vector<Entry> children;
};

// A node has the type (ia{sv}av): the id, the properties that differ from their defaults, and the
// children, each boxed in a variant. The function calls itself for the children, so one call turns
// a whole subtree into plain values that outlive the D-Bus answer.
Entry parse_entry(GVariant* node) {
    Entry entry;
    GVariantPtr properties(g_variant_get_child_value(node, 1));
    GVariantPtr children(g_variant_get_child_value(node, 2));
    g_variant_get_child(node, 0, "i", &entry.id);
    // "&s" lends a pointer into properties instead of a copy, so there is nothing to free, and the
    // assignment copies the text before properties goes away.
    if (const char* label = nullptr; g_variant_lookup(properties.get(), "label", "&s", &label)) {
        entry.label = label;
    }
    if (const char* type = nullptr; g_variant_lookup(properties.get(), "type", "&s", &type)) {
        entry.type = type;
    }
    // "b" writes a gboolean, which is an int, so it cannot be read straight into the bool member.
    gboolean enabled = TRUE;
    if (g_variant_lookup(properties.get(), "enabled", "b", &enabled)) entry.enabled = enabled;
    if (const char* toggle = nullptr;
        g_variant_lookup(properties.get(), "toggle-type", "&s", &toggle)) {
        entry.toggle_type = toggle;
    }
    // The result is ignored on purpose: a lookup that finds nothing leaves toggle_state at -1.
    g_variant_lookup(properties.get(), "toggle-state", "i", &entry.toggle_state);
    if (GVariantPtr shortcut{
            g_variant_lookup_value(properties.get(), "shortcut", G_VARIANT_TYPE("aas"))}) {
        for (gsize i = 0; i < g_variant_n_children(shortcut.get()); ++i) {
            GVariantPtr keys(g_variant_get_child_value(shortcut.get(), i));
            gsize count = 0;
            // This allocates the array but not the strings, which still belong to keys. Hence
            // g_free below and not g_strfreev, and the strings are copied before keys is released.
            const char** strv = g_variant_get_strv(keys.get(), &count);
            entry.shortcut.emplace_back(strv, strv + count);
            g_free(strv);
        }
    }
    for (gsize i = 0; i < g_variant_n_children(children.get()); ++i) {
        // Children of an "av" are variants holding the real node, so each has to be unboxed before
        // its fields can be read.
        GVariantPtr boxed(g_variant_get_child_value(children.get(), i));
        GVariantPtr child(g_variant_get_variant(boxed.get()));
        entry.children.push_back(parse_entry(child.get()));
    }
    return entry;
}

// Searches depth first: an entry, then its submenu, then the next sibling, and the first match
// wins. The result points into entries, so it is valid only as long as that vector lives.
const Entry* find_label(const std::vector<Entry>& entries, const std::string& label) {
    for (const Entry& entry : entries) {
        if (entry.label == label) return &entry;
        if (const Entry* found = find_label(entry.children, label)) return found;
    }
    return nullptr;
}

// Makes an opaque black PNG of the given size. The tests use 40 by 36, which is not square, so an
// icon stretched or padded to a square would show in its dimensions.
std::vector<unsigned char> icon_png(int width, int height) {
    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height));
    gdk_pixbuf_fill(pixbuf.get(), 0x000000ff);
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", nullptr, nullptr);
    // The buffer comes from GLib's allocator. The holder frees it at the end of the function,
    // after the returned vector has copied the bytes.
    deskview::GCharPtr holder(buffer);
    return {buffer, buffer + size};
}

// A glyph panels recolour: GTK draws every shape of a symbolic SVG in the panel's text colour.
constexpr const char* kSymbolicSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="36">)"
    R"(<rect x="5" y="3" width="30" height="30" fill="#bebebe"/></svg>)";

// Leaves id empty, so the tray has to make one up for such an item; the tests read it back with
// id() and never assume its value.
MenuItemSpec normal(std::string label, std::optional<std::string> accelerator = std::nullopt,
                    bool enabled = true) {
    MenuItemSpec spec;
    spec.label = std::move(label);
    spec.accelerator = std::move(accelerator);
    spec.enabled = enabled;
    return spec;
}

MenuItemSpec separator() {
    MenuItemSpec spec;
    spec.kind = Kind::Separator;
    return spec;
}

// An empty id is allowed here too, as with "Start at Login"; a given one such as "lang_en" is what
// the menu handler receives.
MenuItemSpec check(std::string id, std::string label, bool checked) {
    MenuItemSpec spec;
    spec.kind = Kind::Check;
    spec.id = std::move(id);
    spec.label = std::move(label);
    spec.checked = checked;
    return spec;
}

class TrayTest : public ::testing::Test {
  protected:
    // Members are built in this order and destroyed in reverse. The lock comes first so that it is
    // held before the watcher asks for its bus name and until after the watcher has given it up;
    // two test processes would otherwise compete for the same name.
    facility_test::DisplayWideLock watcher_name{"status-notifier-watcher"};
    FakeApp app{deskview::AppConfig{}};
    // Already owns its name when SetUp creates the tray, so the item finds a watcher from the
    // start.
    StandInWatcher watcher;
    std::vector<std::string> chosen;
    bool choices_throw = false;  // the menu handler fails, as app code may
    // Set by SetUp and not owned by the fixture; nothing here deletes it.
    deskview::Tray* tray = nullptr;

    void SetUp() override {
        MenuItemSpec language;
        language.kind = Kind::Submenu;
        language.label = "Language";
        language.children = {check("lang_ko", "한국어", false), check("lang_en", "English", true)};
        // Positional fields: the id, the PNG, the symbolic SVG, the menu, the handler for choices
        // and, left empty here, the handler for changes of availability.
        deskview::TrayConfig config{
            "tray",
            icon_png(40, 36),
            kSymbolicSvg,
            {normal("Show Window", "CmdOrCtrl+Shift+Space"), normal("Session History"), separator(),
             check("", "Start at Login", true), language, separator(),
             normal("Version 0.4.5", std::nullopt, false), normal("Settings...", "CmdOrCtrl+Comma"),
             normal("Quit")},
            [this](const std::string& id) {
                // Throws before anything is recorded, so a failed choice leaves no trace in
                // chosen.
                if (choices_throw) throw std::runtime_error("menu handler failed");
                chosen.push_back(id);
            },
            {}};
        auto created = deskview::create_tray(app, std::move(config));
        ASSERT_TRUE(created) << created.error().message;
        tray = *created;
        // Waiting here lets each test call the item at once. A failed assertion in SetUp also
        // keeps the test body from running, so the bodies can use tray without a null check.
        ASSERT_TRUE(watcher.wait_for_item()) << "the item never registered with the watcher";
    }

    // The item publishes the object path of its menu in the Menu property. That path is separate
    // from the item's own, so menu calls cannot use item_path(). Empty when the item gives no
    // answer or has no menu.
    std::string menu_path() {
        auto properties = watcher.item_properties();
        if (!properties.count("Menu")) return {};
        return g_variant_get_string(properties["Menu"].get(), nullptr);
    }

    // The menu's top-level entries as the panel would show them now.
    std::vector<Entry> layout() {
        // The condition is never true, so this runs the main loop for the full 100 ms instead of
        // waiting for an event.
        pump_until([] { return false; }, std::chrono::milliseconds(100));  // let updates go out
        auto answer = watcher.call("com.canonical.dbusmenu", "GetLayout",
                                   g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)),
                                   menu_path());
        if (!answer) return {};
        // The answer is (u(ia{sv}av)): child 0 is the layout's revision, child 1 the root node.
        // The root is a container without a look of its own, so only its children are returned.
        GVariantPtr root(g_variant_get_child_value(answer.get(), 1));
        return parse_entry(root.get()).children;
    }

    // Acts as the panel does when the user picks an entry: dbusmenu's "clicked" event with a dummy
    // value and timestamp 0. The answer only says that the event arrived; the loop is pumped
    // afterwards so that the menu item's handler has run by the time this returns.
    void click(const Entry& entry) {
        auto answer = watcher.call(
            "com.canonical.dbusmenu", "Event",
            g_variant_new("(isvu)", entry.id, "clicked", g_variant_new_int32(0), 0u), menu_path());
        EXPECT_TRUE(answer) << "Event failed for " << entry.label;
        pump_until([] { return false; }, std::chrono::milliseconds(100));
    }

    // Indexes count handles, not menu rows: separators are skipped and submenu entries follow
    // their parent. With the menu from SetUp, 0 is Show Window, 1 Session History, 2 Start at
    // Login, 3 Language, 4 and 5 its two languages, 6 the version, 7 Settings and 8 Quit. at()
    // throws for anything beyond.
    std::shared_ptr<deskview::MenuItem> item_at(std::size_t index) {
        return tray->items().at(index);
    }
};

TEST_F(TrayTest, ItemsKeepMenuOrderAndEveryItemHasAUniqueId) {
    const auto items = tray->items();
    // Nine rows at the top level less two separators make seven, and the two languages inside the
    // submenu bring it back to nine.
    ASSERT_EQ(items.size(), 9u) << "separators have no handle";
    std::set<std::string> ids;
    for (const auto& item : items) {
        EXPECT_FALSE(item->id().empty());
        ids.insert(item->id());
    }
    // The set drops duplicates, so equal sizes mean that no id occurs twice.
    EXPECT_EQ(ids.size(), items.size());
    EXPECT_EQ(items[4]->id(), "lang_ko") << "depth first: the submenu, then its entries";
    EXPECT_EQ(items[5]->id(), "lang_en");
    EXPECT_EQ(tray->item("lang_en"), items[5]);
    EXPECT_EQ(tray->item("no such id"), nullptr);
}

// How a GTK panel (the GNOME Shell AppIndicator extension) finds the icon: the item's theme
// path joins the icon search path and the name, with a "-panel" variant tried first, is looked
// up with generic fallbacks. The file it lands on, and whether it is drawn as symbolic.
struct PanelLookup {
    fs::path file;
    bool symbolic = false;
};

PanelLookup look_up_like_a_panel(const fs::path& theme_path, const std::string& icon_name,
                                 GtkIconLookupFlags flags) {
    // A fresh theme object, so the added search path does not stay behind in the default theme and
    // affect other lookups.
    GObjectPtr<GtkIconTheme> theme(gtk_icon_theme_new());
    gtk_icon_theme_append_search_path(theme.get(), theme_path.c_str());
    // Generic fallback cuts the name at its dashes: "tray-symbolic-panel" is tried first, then
    // "tray-symbolic", then "tray". That is why a name with "-panel" added still ends at the
    // item's own files.
    GObjectPtr<GtkIconInfo> info(
        gtk_icon_theme_lookup_icon(theme.get(), (icon_name + "-panel").c_str(), 22,
                                   GtkIconLookupFlags(GTK_ICON_LOOKUP_GENERIC_FALLBACK | flags)));
    if (!info) return {};
    return {gtk_icon_info_get_filename(info.get()), gtk_icon_info_is_symbolic(info.get()) != 0};
}

std::string file_text(const fs::path& path) {
    gchar* contents = nullptr;
    gsize length = 0;
    // A readable marker instead of an error, so that the comparison in the test fails and prints
    // what happened.
    if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return "(unreadable)";
    deskview::GCharPtr holder(contents);
    return {contents, length};
}

TEST_F(TrayTest, ThePanelSeesASymbolicIconWithAPngFallbackAndNoTextBesideIt) {
    auto properties = watcher.item_properties();
    ASSERT_TRUE(properties.count("IconThemePath") && properties.count("IconName"));
    const fs::path folder = g_variant_get_string(properties["IconThemePath"].get(), nullptr);
    const std::string name = g_variant_get_string(properties["IconName"].get(), nullptr);
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
    // The mask drops the file type bits. 0700 means that only the user running the app can enter
    // the folder or change the icons in it.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Has to be an assertion that stops the test: the substr below subtracts the nine characters
    // of the suffix, and a shorter name would wrap around.
    ASSERT_TRUE(name.ends_with("-symbolic")) << name;
    EXPECT_EQ(file_text(folder / (name + ".svg")), kSymbolicSvg);
    const PanelLookup symbolic = look_up_like_a_panel(folder, name, {});
    EXPECT_EQ(symbolic.file, folder / (name + ".svg"));
    EXPECT_TRUE(symbolic.symbolic) << "a GTK panel recolours it";

    // A panel told to draw regular icons lands on the PNG under the plain name.
    const std::string plain = name.substr(0, name.size() - std::string("-symbolic").size());
    const PanelLookup regular = look_up_like_a_panel(folder, name, GTK_ICON_LOOKUP_FORCE_REGULAR);
    EXPECT_EQ(regular.file, folder / (plain + ".png"));
    GErrorPtr error;
    GObjectPtr<GdkPixbuf> icon(
        gdk_pixbuf_new_from_file((folder / (plain + ".png")).c_str(), GErrorOut(error)));
    ASSERT_TRUE(icon) << deskview::error_message(error);
    EXPECT_EQ(gdk_pixbuf_get_width(icon.get()), 40);
    EXPECT_EQ(gdk_pixbuf_get_height(icon.get()), 36);

    // Checks count() first because operator[] would insert a null value for a missing name.
    // "(absent)" keeps a missing property apart from an empty one, so XAyatanaLabel below has to
    // exist and be empty.
    const auto text = [&](const char* name) {
        return properties.count(name)
                   ? std::string(g_variant_get_string(properties[name].get(), nullptr))
                   : std::string("(absent)");
    };
    // An item the watcher did not know in time is made again under "tray-1", "tray-2", ...
    const std::string id = text("Id");
    EXPECT_TRUE(id == "tray" || id.starts_with("tray-")) << id;
    EXPECT_EQ(text("Category"), "ApplicationStatus");
    EXPECT_EQ(text("Status"), "Active");
    EXPECT_EQ(text("XAyatanaLabel"), "") << "no text beside the icon";
    EXPECT_EQ(properties.count("ToolTip"), 0u);
}

TEST_F(TrayTest, TheExportedMenuFollowsTheSpecs) {
    // Fetched once and kept for the whole test, because the pointers from find_label point into
    // it.
    const auto entries = layout();
    std::vector<std::string> shown;
    shown.reserve(entries.size());
    for (const Entry& entry : entries)
        shown.push_back(entry.type == "separator" ? "--" : entry.label);
    EXPECT_EQ(shown,
              (std::vector<std::string>{"Show Window", "Session History", "--", "Start at Login",
                                        "Language", "--", "Version 0.4.5", "Settings...", "Quit"}));

    const Entry* show = find_label(entries, "Show Window");
    ASSERT_NE(show, nullptr);
    // The spec's "CmdOrCtrl" arrives as Control on this platform, and the key goes out under its
    // GDK name, so "Space" becomes "space" and a comma "comma".
    EXPECT_EQ(show->shortcut,
              (std::vector<std::vector<std::string>>{{"Control", "Shift", "space"}}));
    const Entry* settings = find_label(entries, "Settings...");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->shortcut, (std::vector<std::vector<std::string>>{{"Control", "comma"}}));
    EXPECT_TRUE(find_label(entries, "Quit")->shortcut.empty());

    EXPECT_FALSE(find_label(entries, "Version 0.4.5")->enabled);
    EXPECT_TRUE(find_label(entries, "Quit")->enabled);

    const Entry* login = find_label(entries, "Start at Login");
    EXPECT_EQ(login->toggle_type, "checkmark");
    EXPECT_EQ(login->toggle_state, 1);
    const Entry* language = find_label(entries, "Language");
    ASSERT_EQ(language->children.size(), 2u);
    EXPECT_EQ(language->children[0].label, "한국어");
    EXPECT_EQ(language->children[0].toggle_state, 0);
    EXPECT_EQ(language->children[1].toggle_state, 1);
}

TEST_F(TrayTest, ChoosingACheckItemReportsItWithoutFlippingTheMark) {
    const auto login = item_at(2);
    const Entry* entry = find_label(layout(), "Start at Login");
    ASSERT_NE(entry, nullptr);
    click(*entry);
    EXPECT_EQ(chosen, std::vector<std::string>{login->id()});
    EXPECT_EQ(find_label(layout(), "Start at Login")->toggle_state, 1);

    // GTK emits the same signals when code changes a check item as when the user does, so the tray
    // has to tell the two apart; otherwise this call would end up in chosen.
    login->set_checked(false);  // the model decides
    EXPECT_EQ(find_label(layout(), "Start at Login")->toggle_state, 0);
    EXPECT_EQ(chosen.size(), 1u) << "set_checked is not a choice";

    click(*find_label(layout(), "English"));
    click(*find_label(layout(), "Quit"));
    EXPECT_EQ(chosen, (std::vector<std::string>{login->id(), "lang_en", item_at(8)->id()}));
    // English was already checked. Choosing it again must leave the mark alone, just as with the
    // login entry above.
    EXPECT_EQ(find_label(layout(), "English")->toggle_state, 1);
}

// The handler runs inside a GTK signal emission: an exception unwinding into it would end the
// process.
TEST_F(TrayTest, AMenuHandlerThatThrowsLeavesTheTrayWorking) {
    choices_throw = true;
    click(*find_label(layout(), "Quit"));
    choices_throw = false;
    click(*find_label(layout(), "Quit"));
    // One id, not two: the first click threw before it was recorded, and the second shows that the
    // handler is still connected.
    EXPECT_EQ(chosen, std::vector<std::string>{item_at(8)->id()});
}

TEST(Tray, RegisteredItemsAreMatchedByTheWholeBusName) {
    struct Case {
        const char* entry;
        const char* unique_name;
        bool ours;
    };
    // An entry is a bus name with or without a path behind it. ":1.23" starts with ":1.2", so a
    // plain prefix test would claim another connection's item; the name has to end there or be
    // followed by a slash. An empty unique name matches nothing.
    const Case cases[] = {
        {":1.2/org/ayatana/NotificationItem/tray", ":1.2", true},
        {":1.2", ":1.2", true},
        {":1.23/org/ayatana/NotificationItem/tray", ":1.2", false},
        {":1.23", ":1.2", false},
        {":1.12/StatusNotifierItem", ":1.2", false},
        {"org.kde.StatusNotifierItem-5-1/StatusNotifierItem", ":1.2", false},
        {"", ":1.2", false},
        {":1.2/x", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(deskview::is_item_of_connection(c.entry, c.unique_name), c.ours)
            << c.entry << " for " << c.unique_name;
    }
}

TEST_F(TrayTest, AcceleratorsCanBeReplacedAndCleared) {
    const auto show = item_at(0);
    EXPECT_TRUE(show->set_accelerator("CommandOrControl+Shift+P"));
    EXPECT_EQ(find_label(layout(), "Show Window")->shortcut,
              (std::vector<std::vector<std::string>>{{"Control", "Shift", "p"}}))
        << "the old accelerator is gone";

    // A modifier without a key cannot be parsed. The call reports that, and the old shortcut goes
    // away as well instead of staying in force.
    EXPECT_FALSE(show->set_accelerator("Shift+"));
    EXPECT_TRUE(find_label(layout(), "Show Window")->shortcut.empty());

    EXPECT_TRUE(show->set_accelerator("Alt+F5"));
    EXPECT_TRUE(show->set_accelerator(std::nullopt));
    EXPECT_TRUE(find_label(layout(), "Show Window")->shortcut.empty());
    // An empty string clears like nullopt and counts as success, unlike text that cannot be
    // parsed.
    EXPECT_TRUE(show->set_accelerator(""));
    EXPECT_TRUE(find_label(layout(), "Show Window")->shortcut.empty());
}

TEST_F(TrayTest, WhatTheMenuShowsCanBeReadBack) {
    // Joins label, "(off)", "[x]" and the shortcut, leaving out what does not apply, so one string
    // checks four getters: "Settings... (off) Ctrl+," is a disabled, unchecked item with a
    // shortcut.
    const auto read = [this](std::size_t index) {
        const auto item = item_at(index);
        return item->current_label() + (item->is_enabled() ? "" : " (off)") +
               (item->is_checked() ? " [x]" : "") +
               (item->accelerator_label().empty() ? "" : " " + item->accelerator_label());
    };
    EXPECT_EQ(read(0), "Show Window Shift+Ctrl+Space");
    EXPECT_EQ(read(2), "Start at Login [x]");
    EXPECT_EQ(read(5), "English [x]");
    EXPECT_EQ(read(6), "Version 0.4.5 (off)");
    EXPECT_EQ(read(7), "Settings... Ctrl+,");

    // The getters are read right after these calls without running the main loop, so a change has
    // to be visible at once to the thread that made it.
    item_at(2)->set_checked(false);
    item_at(6)->set_label("버전 0.4.5");
    item_at(7)->set_enabled(false);
    item_at(0)->set_accelerator(std::nullopt);
    EXPECT_EQ(read(2), "Start at Login");
    EXPECT_EQ(read(6), "버전 0.4.5 (off)");
    EXPECT_EQ(read(7), "Settings... (off) Ctrl+,");
    EXPECT_EQ(read(0), "Show Window");
}

TEST_F(TrayTest, ChangesFromAnotherThreadReachTheMenu) {
    std::thread worker([&] {
        item_at(0)->set_label("창 보기");
        item_at(1)->set_enabled(false);
        item_at(4)->set_checked(true);
    });
    // The main loop stands still during the join, so the setters may not wait for the main thread,
    // or both threads would hang. Whatever they leave for the loop is carried out when layout()
    // pumps it.
    worker.join();
    const auto entries = layout();
    ASSERT_NE(find_label(entries, "창 보기"), nullptr);
    EXPECT_FALSE(find_label(entries, "Session History")->enabled);
    EXPECT_EQ(find_label(entries, "한국어")->toggle_state, 1);
    EXPECT_TRUE(chosen.empty());
}

TEST(Tray, TellsWhenNoPanelCanShowTheIconAndWhenOneCan) {
    // Written without the TrayTest fixture, whose watcher would be there from the beginning. The
    // lock keeps the watcher of another test process from turning up while this one expects none.
    facility_test::DisplayWideLock watcher_name{"status-notifier-watcher"};
    FakeApp app{deskview::AppConfig{}};
    std::vector<bool> reports;
    std::string last_reason;
    auto tray = deskview::create_tray(app, {"tray",
                                            icon_png(40, 36),
                                            kSymbolicSvg,
                                            {normal("Quit")},
                                            {},
                                            [&](bool available, const std::string& reason) {
                                                reports.push_back(available);
                                                last_reason = reason;
                                            }});
    ASSERT_TRUE(tray) << tray.error().message;
    EXPECT_TRUE((*tray)->available()) << "a host may still be on its way at start";
    // Waits for a number of reports, not for a state, so a report that came early is not missed.
    // It must be called in step with the events, as the count includes all earlier reports.
    const auto reported = [&reports](std::size_t count) {
        return pump_until([&] { return reports.size() >= count; }, std::chrono::seconds(30));
    };

    ASSERT_TRUE(reported(1)) << "a missing host was never reported";
    EXPECT_FALSE(reports[0]);
    EXPECT_NE(last_reason.find("org.kde.StatusNotifierWatcher"), std::string::npos) << last_reason;
    EXPECT_FALSE((*tray)->available());

    // Held by pointer so that it can be destroyed in the middle of the test.
    auto watcher = std::make_unique<StandInWatcher>();
    ASSERT_TRUE(watcher->wait_for_item()) << "the item did not register with a later watcher";
    ASSERT_TRUE(reported(2));
    EXPECT_TRUE(reports[1]);
    EXPECT_EQ(last_reason, "");
    EXPECT_TRUE((*tray)->available());

    // Destroying the watcher gives up its bus name, which is the event the tray has to notice.
    watcher.reset();
    ASSERT_TRUE(reported(3)) << "the watcher leaving was never reported";
    EXPECT_FALSE(reports[2]);
    EXPECT_FALSE((*tray)->available());
    EXPECT_EQ(reports.size(), 3u) << "every change is reported once";
}

TEST(Tray, AnIconThatDoesNotDecodeGivesTheDecodersMessage) {
    FakeApp app{deskview::AppConfig{}};
    const std::vector<unsigned char> garbage = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};

    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
    GErrorPtr expected;
    // The decoder may reject the bytes at once or only when told that the input has ended, so the
    // error is taken from whichever call fails. After a failed write the loader is still closed,
    // but without an error pointer, because expected already holds an error and must not be
    // overwritten.
    if (gdk_pixbuf_loader_write(loader.get(), garbage.data(), garbage.size(),
                                GErrorOut(expected))) {
        gdk_pixbuf_loader_close(loader.get(), GErrorOut(expected));
    } else {
        gdk_pixbuf_loader_close(loader.get(), nullptr);
    }
    ASSERT_TRUE(expected);

    auto tray =
        deskview::create_tray(app, {"tray", garbage, kSymbolicSvg, {normal("Quit")}, {}, {}});
    ASSERT_FALSE(tray);
    // Compared with the message the decoder just gave and not with fixed text, since the wording
    // belongs to gdk-pixbuf and may vary with its version or language.
    EXPECT_EQ(tray.error().message, expected->message);
}

}  // namespace
