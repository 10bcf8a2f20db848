// The tray: a StatusNotifierItem through Ayatana AppIndicator, its GtkMenu exported over
// dbusmenu.
#include "tray.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <libdbusmenu-gtk/parser.h>
#include <stdlib.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "../../core/accelerator.hpp"
#include "../../core/guarded_call.hpp"
#include "../../core/tray_host.hpp"
#include "app.hpp"
#include "gobject_ptr.hpp"
#include "signal_connection.hpp"

namespace deskview {
namespace {

namespace fs = std::filesystem;
using Kind = MenuItemSpec::Kind;

// A folder only this user can read, removed with everything in it when the tray goes away.
class PrivateFolder {
  public:
    static Result<PrivateFolder> create() {
        const char* runtime = g_getenv("XDG_RUNTIME_DIR");
        const fs::path base =
            runtime && g_path_is_absolute(runtime) && g_file_test(runtime, G_FILE_TEST_IS_DIR)
                ? fs::path(runtime)
                : fs::path(g_get_tmp_dir());
        std::string pattern = (base / "deskview-tray-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            return make_error("cannot create a folder for the tray icon: " +
                              std::string(g_strerror(errno)));
        }
        return PrivateFolder(pattern);
    }
    PrivateFolder(PrivateFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    PrivateFolder& operator=(PrivateFolder&&) = delete;
    ~PrivateFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }

    const fs::path& path() const { return path_; }

  private:
    explicit PrivateFolder(fs::path path) : path_(std::move(path)) {}
    fs::path path_;
};

Result<GObjectPtr<GdkPixbuf>> decode_icon(const std::vector<unsigned char>& png) {
    GErrorPtr error;
    // Named, not sniffed: sniffing needs the shared MIME database, which a session may lack.
    auto loader =
        GObjectPtr<GdkPixbufLoader>(gdk_pixbuf_loader_new_with_type("png", GErrorOut(error)));
    if (!loader) return make_error(error_message(error));
    const bool written =
        gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), GErrorOut(error));
    // Closing tells the loader the data is complete; it must happen even after a failed write.
    GErrorPtr close_error;
    const bool closed = gdk_pixbuf_loader_close(loader.get(), GErrorOut(close_error));
    if (!written) return make_error(error_message(error));
    if (!closed) return make_error(error_message(close_error));
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (pixbuf == nullptr) return make_error("the icon holds no image");
    return GObjectPtr<GdkPixbuf>::ref(pixbuf);
}

struct Accel {
    guint key = 0;
    GdkModifierType modifiers{};
};

// Accelerator text in page notation to a key GTK can show; nullopt for an invalid text.
std::optional<Accel> gtk_accel_of(const std::string& text) {
    auto parsed = parse_accelerator(text);
    if (!parsed) return std::nullopt;
    Accel accel;
    gtk_accelerator_parse(to_gtk_accelerator(*parsed).c_str(), &accel.key, &accel.modifiers);
    if (accel.key == 0 || !gtk_accelerator_valid(accel.key, accel.modifiers)) return std::nullopt;
    return accel;
}

class TrayMenuItem : public MenuItem, public std::enable_shared_from_this<TrayMenuItem> {
  public:
    using Chosen = std::function<void(const std::string& id)>;

    TrayMenuItem(App& app, const MenuItemSpec& spec, std::string id, GtkWidget* widget,
                 GtkAccelGroup* accel_group, Chosen chosen)
        : app_(app),
          main_thread_(std::this_thread::get_id()),
          id_(std::move(id)),
          kind_(spec.kind),
          widget_(GObjectPtr<GtkWidget>::ref_sink(widget)),
          accel_group_(GObjectPtr<GtkAccelGroup>::ref(accel_group)),
          chosen_(std::move(chosen)),
          checked_(spec.checked) {
        gtk_widget_set_sensitive(widget, spec.enabled);
        if (kind_ == Kind::Check) gtk_check_menu_item_set_active(check_item(), checked_);
        if (kind_ != Kind::Submenu) {
            activated_ =
                SignalConnection(widget, "activate", G_CALLBACK(&TrayMenuItem::on_activate), this);
        }
        if (spec.accelerator) apply_accelerator(gtk_accel_of(*spec.accelerator));
    }
    TrayMenuItem(const TrayMenuItem&) = delete;
    TrayMenuItem& operator=(const TrayMenuItem&) = delete;

    const std::string& id() const override { return id_; }

    std::string current_label() const override {
        const gchar* text = gtk_menu_item_get_label(GTK_MENU_ITEM(widget_.get()));
        return text ? text : "";
    }
    bool is_enabled() const override { return gtk_widget_get_sensitive(widget_.get()); }
    bool is_checked() const override { return kind_ == Kind::Check && checked_; }
    std::string accelerator_label() const override {
        if (!accelerator_) return {};
        return take_string(gtk_accelerator_get_label(accelerator_->key, accelerator_->modifiers));
    }

    void set_label(const std::string& label) override {
        on_main([label](TrayMenuItem& item) {
            gtk_menu_item_set_label(GTK_MENU_ITEM(item.widget_.get()), label.c_str());
        });
    }

    void set_enabled(bool enabled) override {
        on_main([enabled](TrayMenuItem& item) {
            gtk_widget_set_sensitive(item.widget_.get(), enabled);
        });
    }

    void set_checked(bool checked) override {
        if (kind_ != Kind::Check) return;
        on_main([checked](TrayMenuItem& item) {
            item.checked_ = checked;
            item.show_model_state();
        });
    }

    bool set_accelerator(const std::optional<std::string>& accelerator) override {
        const bool clears = !accelerator || accelerator->empty();
        const std::optional<Accel> accel = clears ? std::nullopt : gtk_accel_of(*accelerator);
        on_main([accel](TrayMenuItem& item) { item.apply_accelerator(accel); });
        return clears || accel.has_value();
    }

    GtkWidget* widget() const { return widget_.get(); }

  private:
    GtkCheckMenuItem* check_item() const { return GTK_CHECK_MENU_ITEM(widget_.get()); }

    void on_main(std::function<void(TrayMenuItem&)> change) {
        if (std::this_thread::get_id() == main_thread_) {
            change(*this);
            return;
        }
        app_.run_on_main(
            [self = shared_from_this(), change = std::move(change)] { change(*self); });
    }

    // Sets the mark the model holds. GTK emits "activate" for it, which must not count as the
    // user's choice.
    void show_model_state() {
        restoring_ = true;
        gtk_check_menu_item_set_active(check_item(), checked_);
        restoring_ = false;
    }

    // GTK_ACCEL_VISIBLE makes the accel label show it, and dbusmenu export it as the shortcut.
    void apply_accelerator(std::optional<Accel> accel) {
        if (accelerator_) {
            gtk_widget_remove_accelerator(widget_.get(), accel_group_.get(), accelerator_->key,
                                          accelerator_->modifiers);
        }
        accelerator_ = accel;
        if (accelerator_) {
            gtk_widget_add_accelerator(widget_.get(), "activate", accel_group_.get(),
                                       accelerator_->key, accelerator_->modifiers,
                                       GTK_ACCEL_VISIBLE);
        } else if (DbusmenuMenuitem* exported = dbusmenu_gtk_parse_get_cached_item(widget_.get())) {
            // dbusmenu copies a new accelerator but keeps the last one when the item has none.
            dbusmenu_menuitem_property_remove(exported, DBUSMENU_MENUITEM_PROP_SHORTCUT);
        }
    }

    // GtkCheckMenuItem flips its own mark before handlers run; the mark belongs to the model,
    // which changes it through set_checked once the choice has been handled.
    static void on_activate(GtkMenuItem*, gpointer data) {
        auto& item = *static_cast<TrayMenuItem*>(data);
        if (item.restoring_) return;
        if (item.kind_ == Kind::Check) item.show_model_state();
        if (item.chosen_) call_guarded("tray", [&item] { item.chosen_(item.id_); });
    }

    App& app_;
    const std::thread::id main_thread_;
    const std::string id_;
    const Kind kind_;
    GObjectPtr<GtkWidget> widget_;
    GObjectPtr<GtkAccelGroup> accel_group_;
    Chosen chosen_;
    // Main thread only.
    bool checked_;
    bool restoring_ = false;
    std::optional<Accel> accelerator_;
    SignalConnection activated_;  // last: disconnected before the rest goes away
};

class MenuBuilder {
  public:
    MenuBuilder(App& app, const std::vector<MenuItemSpec>& specs, TrayMenuItem::Chosen chosen)
        : app_(app),
          chosen_(std::move(chosen)),
          accel_group_(GObjectPtr<GtkAccelGroup>(gtk_accel_group_new())) {
        collect_ids(specs);
    }

    GObjectPtr<GtkWidget> build(const std::vector<MenuItemSpec>& specs) {
        GtkWidget* menu = gtk_menu_new();
        auto holder = GObjectPtr<GtkWidget>::ref_sink(menu);
        gtk_menu_set_accel_group(GTK_MENU(menu), accel_group_.get());
        for (const MenuItemSpec& spec : specs) {
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), add(spec));
        }
        return holder;
    }

    std::vector<std::shared_ptr<TrayMenuItem>> take_items() { return std::move(items_); }
    const GObjectPtr<GtkAccelGroup>& accel_group() const { return accel_group_; }

  private:
    GtkWidget* add(const MenuItemSpec& spec) {
        if (spec.kind == Kind::Separator) return gtk_separator_menu_item_new();
        GtkWidget* widget = spec.kind == Kind::Check
                                ? gtk_check_menu_item_new_with_label(spec.label.c_str())
                                : gtk_menu_item_new_with_label(spec.label.c_str());
        items_.push_back(std::make_shared<TrayMenuItem>(app_, spec,
                                                        spec.id.empty() ? generate_id() : spec.id,
                                                        widget, accel_group_.get(), chosen_));
        if (spec.kind == Kind::Submenu) {
            auto submenu = build(spec.children);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu.get());
        }
        return widget;
    }

    void collect_ids(const std::vector<MenuItemSpec>& specs) {
        for (const MenuItemSpec& spec : specs) {
            if (!spec.id.empty()) taken_ids_.insert(spec.id);
            collect_ids(spec.children);
        }
    }

    // Unique within the process and never one of the ids the menu names itself.
    std::string generate_id() {
        static std::atomic<unsigned> next{1};
        std::string id;
        do {
            id = "deskview-menu-item-" + std::to_string(next++);
        } while (!taken_ids_.insert(id).second);
        return id;
    }

    App& app_;
    TrayMenuItem::Chosen chosen_;
    GObjectPtr<GtkAccelGroup> accel_group_;
    std::set<std::string> taken_ids_;
    std::vector<std::shared_ptr<TrayMenuItem>> items_;
};

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";

class IndicatorTray : public Tray {
  public:
    using AvailabilityHandler = std::function<void(bool available, const std::string& reason)>;

    IndicatorTray(std::string id, std::string icon_name, PrivateFolder icon_folder,
                  GObjectPtr<GtkAccelGroup> accel_group, GObjectPtr<GtkWidget> menu,
                  std::vector<std::shared_ptr<TrayMenuItem>> items,
                  AvailabilityHandler on_availability)
        : id_(std::move(id)),
          icon_name_(std::move(icon_name)),
          icon_folder_(std::move(icon_folder)),
          accel_group_(std::move(accel_group)),
          menu_(std::move(menu)),
          items_(std::move(items)),
          on_availability_(std::move(on_availability)),
          cancellable_(GObjectPtr<GCancellable>(g_cancellable_new())) {
        make_indicator();
        watch_host();
        schedule_registration_check(kRegistrationAttempts);
    }
    // The indicator may hold the menu past this point (its D-Bus calls keep references): take
    // the menu apart now, while the accel group its labels refer to still exists.
    ~IndicatorTray() override {
        if (check_timer_ != 0) g_source_remove(check_timer_);
        if (grace_timer_ != 0) g_source_remove(grace_timer_);
        if (watch_id_ != 0) g_bus_unwatch_name(watch_id_);
        if (signal_id_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), signal_id_);
        g_cancellable_cancel(cancellable_.get());
        indicator_.reset();
        gtk_widget_destroy(menu_.get());
    }
    IndicatorTray(const IndicatorTray&) = delete;
    IndicatorTray& operator=(const IndicatorTray&) = delete;

    std::vector<std::shared_ptr<MenuItem>> items() const override {
        return {items_.begin(), items_.end()};
    }

    std::shared_ptr<MenuItem> item(const std::string& id) const override {
        for (const auto& item : items_) {
            if (item->id() == id) return item;
        }
        return nullptr;
    }

    bool available() const override { return availability_.available(); }

  private:
    static constexpr int kRegistrationAttempts = 3;
    static constexpr guint kRegistrationCheckMs = 1500;
    // Long enough for a panel that starts with the session to take the item.
    static constexpr guint kStartGraceMs = 4000;

    void make_indicator() {
        // An indicator given up on may keep its D-Bus object paths a while (pending calls hold
        // references), so each new one gets an id, and with it paths, of its own.
        const std::string id = made_ == 0 ? id_ : id_ + "-" + std::to_string(made_);
        ++made_;
        indicator_.reset();
        indicator_ = GObjectPtr<AppIndicator>(app_indicator_new(
            id.c_str(), icon_name_.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
        app_indicator_set_icon_theme_path(indicator_.get(), icon_folder_.path().c_str());
        app_indicator_set_icon_full(indicator_.get(), icon_name_.c_str(), "");
        app_indicator_set_menu(indicator_.get(), GTK_MENU(menu_.get()));
        app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
    }

    // Follows the watcher's name and everything it announces, so a panel that starts or quits
    // later is noticed as it happens.
    void watch_host() {
        grace_timer_ = g_timeout_add(kStartGraceMs, &IndicatorTray::on_grace_over, this);
        GErrorPtr error;
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, GErrorOut(error));
        if (bus == nullptr) {
            facts_.session_bus = false;
            apply_facts();
            return;
        }
        bus_ = GObjectPtr<GDBusConnection>(bus);
        watch_id_ = g_bus_watch_name_on_connection(
            bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, &IndicatorTray::on_watcher_appeared,
            &IndicatorTray::on_watcher_vanished, this, nullptr);
        signal_id_ = g_dbus_connection_signal_subscribe(
            bus, kWatcherName, nullptr, nullptr, kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            &IndicatorTray::on_watcher_signal, this, nullptr);
    }

    static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
        auto* tray = static_cast<IndicatorTray*>(self);
        tray->facts_.watcher_present = true;
        tray->apply_facts();
        tray->query_watcher(&IndicatorTray::on_watcher_properties);
        // AppIndicator registers again by itself; the check covers a registration it loses.
        if (tray->check_timer_ != 0) g_source_remove(tray->check_timer_);
        tray->schedule_registration_check(kRegistrationAttempts);
    }

    static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self) {
        auto* tray = static_cast<IndicatorTray*>(self);
        tray->facts_.watcher_present = false;
        tray->facts_.host_registered = false;
        tray->facts_.item_registered = false;
        tray->apply_facts();
    }

    // Items and hosts registering, leaving, the item list changing.
    static void on_watcher_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar*, GVariant*, gpointer self) {
        static_cast<IndicatorTray*>(self)->query_watcher(&IndicatorTray::on_watcher_properties);
    }

    static gboolean on_grace_over(gpointer self) {
        auto* tray = static_cast<IndicatorTray*>(self);
        tray->grace_timer_ = 0;
        if (auto change = tray->availability_.end_grace()) tray->report(*change);
        return G_SOURCE_REMOVE;
    }

    void apply_facts() {
        if (auto change = availability_.update(facts_)) report(*change);
    }

    void report(const TrayAvailabilityChange& change) {
        if (!on_availability_) return;
        call_guarded("tray",
                     [this, &change] { on_availability_(change.available, change.reason); });
    }

    void query_watcher(GAsyncReadyCallback done) {
        if (!bus_) return;
        g_dbus_connection_call(bus_.get(), kWatcherName, kWatcherPath,
                               "org.freedesktop.DBus.Properties", "GetAll",
                               g_variant_new("(s)", kWatcherInterface), G_VARIANT_TYPE("(a{sv})"),
                               G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable_.get(), done, this);
    }

    // Reads the host flag and whether the item list holds us; false when the watcher did not
    // answer (it left, which its vanishing reports, or the tray is gone).
    static bool take_properties(GObject* source, GAsyncResult* result, TrayHostFacts& facts) {
        GVariantPtr reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
        if (!reply) return false;
        const std::string own_name = g_dbus_connection_get_unique_name(G_DBUS_CONNECTION(source));
        GVariant* boxed = nullptr;
        g_variant_get(reply.get(), "(@a{sv})", &boxed);
        GVariantPtr properties(boxed);
        gboolean host = FALSE;
        // A watcher that does not say is taken at its word that someone shows items.
        facts.host_registered =
            !g_variant_lookup(properties.get(), "IsStatusNotifierHostRegistered", "b", &host) ||
            host;
        facts.item_registered = false;
        GVariantPtr items(g_variant_lookup_value(properties.get(), "RegisteredStatusNotifierItems",
                                                 G_VARIANT_TYPE_STRING_ARRAY));
        if (items) {
            GVariantIter iter;
            g_variant_iter_init(&iter, items.get());
            const gchar* entry = nullptr;
            while (g_variant_iter_next(&iter, "&s", &entry)) {
                if (is_item_of_connection(entry, own_name)) facts.item_registered = true;
            }
        }
        return true;
    }

    static void on_watcher_properties(GObject* source, GAsyncResult* result, gpointer self) {
        TrayHostFacts facts;
        if (!take_properties(source, result, facts)) return;
        auto* tray = static_cast<IndicatorTray*>(self);
        tray->facts_.host_registered = facts.host_registered;
        tray->facts_.item_registered = facts.item_registered;
        tray->apply_facts();
    }

    // Ayatana AppIndicator 0.5 races its own bus connection against the watcher's
    // name-appeared callback; when the callback wins, the item is never registered and stays
    // invisible for the life of the process. Ask the watcher, and make the indicator again
    // when it does not know us.
    void schedule_registration_check(int attempts_left) {
        check_timer_ = g_timeout_add(kRegistrationCheckMs, &IndicatorTray::on_check_timer, this);
        attempts_left_ = attempts_left;
    }

    static gboolean on_check_timer(gpointer self) {
        auto* tray = static_cast<IndicatorTray*>(self);
        tray->check_timer_ = 0;
        tray->query_watcher(&IndicatorTray::on_registration_checked);
        return G_SOURCE_REMOVE;
    }

    static void on_registration_checked(GObject* source, GAsyncResult* result, gpointer self) {
        TrayHostFacts facts;
        if (!take_properties(source, result, facts)) return;  // no watcher, or the tray is gone
        auto* tray = static_cast<IndicatorTray*>(self);
        tray->facts_.host_registered = facts.host_registered;
        tray->facts_.item_registered = facts.item_registered;
        tray->apply_facts();
        if (facts.item_registered || tray->attempts_left_ <= 0) return;
        tray->make_indicator();
        tray->schedule_registration_check(tray->attempts_left_ - 1);
    }

    std::string id_;
    std::string icon_name_;
    PrivateFolder icon_folder_;
    GObjectPtr<GtkAccelGroup> accel_group_;
    GObjectPtr<GtkWidget> menu_;
    std::vector<std::shared_ptr<TrayMenuItem>> items_;
    AvailabilityHandler on_availability_;
    GObjectPtr<AppIndicator> indicator_;
    GObjectPtr<GDBusConnection> bus_;
    GObjectPtr<GCancellable> cancellable_;
    TrayHostFacts facts_;
    TrayAvailability availability_;
    guint check_timer_ = 0;
    guint grace_timer_ = 0;
    guint watch_id_ = 0;
    guint signal_id_ = 0;
    int attempts_left_ = 0;
    int made_ = 0;  // indicators made so far
};

// Writes the icon files into the folder and answers the name the item shows. The folder is a
// flat icon theme path: panels look up "<name>-symbolic.svg" (recoloured) and fall back to
// "<name>.png" when they take no symbolic icons. Every icon gets a name of its own so panels
// that cache by name show the new one; the prefix keeps dash-shortened fallback names
// ("deskview-tray") clear of any icon a system theme ships.
Result<std::string> write_icon_files(const fs::path& folder, GdkPixbuf* png,
                                     const std::string& symbolic_svg) {
    static std::atomic<unsigned> next_icon{1};
    const std::string name = "deskview-tray-" + std::to_string(next_icon++);
    const fs::path png_file = folder / (name + ".png");
    GErrorPtr error;
    if (!gdk_pixbuf_save(png, png_file.c_str(), "png", GErrorOut(error), nullptr)) {
        return make_error("cannot write the tray icon " + png_file.string() + ": " +
                          error_message(error));
    }
    if (symbolic_svg.empty()) return name;
    const std::string symbolic = name + "-symbolic";
    const fs::path svg_file = folder / (symbolic + ".svg");
    if (!g_file_set_contents(svg_file.c_str(), symbolic_svg.data(),
                             static_cast<gssize>(symbolic_svg.size()), GErrorOut(error))) {
        return make_error("cannot write the tray icon " + svg_file.string() + ": " +
                          error_message(error));
    }
    return symbolic;
}

// Every tray the app made; they live as long as the app's state.
struct Trays {
    std::vector<std::unique_ptr<Tray>> all;
};

}  // namespace

bool is_item_of_connection(std::string_view entry, std::string_view unique_name) {
    return !unique_name.empty() && entry.starts_with(unique_name) &&
           (entry.size() == unique_name.size() || entry[unique_name.size()] == '/');
}

Result<Tray*> create_tray(App& app, TrayConfig config) {
    auto pixbuf = decode_icon(config.icon_png);
    if (!pixbuf) return pixbuf.error();
    auto folder = PrivateFolder::create();
    if (!folder) return folder.error();
    auto icon_name = write_icon_files(folder->path(), pixbuf->get(), config.icon_symbolic_svg);
    if (!icon_name) return icon_name.error();

    MenuBuilder builder(app, config.menu, std::move(config.on_menu_event));
    GObjectPtr<GtkWidget> menu = builder.build(config.menu);
    gtk_widget_show_all(menu.get());

    auto trays = app.state().try_get<Trays>();
    if (!trays) {
        app.state().manage(std::make_shared<Trays>());
        trays = app.state().get<Trays>();
    }
    trays->all.push_back(std::make_unique<IndicatorTray>(
        config.id, *icon_name, std::move(*folder), builder.accel_group(), std::move(menu),
        builder.take_items(), std::move(config.on_availability_changed)));
    return trays->all.back().get();
}

}  // namespace deskview
