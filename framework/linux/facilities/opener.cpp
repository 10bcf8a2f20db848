// The opener: URLs within the configured scope go to the desktop's handler for their scheme,
// and files are shown in the file manager.
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "../../core/log.hpp"
#include "../../core/url_scope.hpp"
#include "../../core/xdg_dirs.hpp"
#include "app.hpp"
#include "gobject_ptr.hpp"
#include "opener_facility.hpp"

namespace deskview {
namespace {

namespace fs = std::filesystem;

// Local files and network shares are never opened from a URL, whatever the scope says: a page
// must not be able to start a program by naming a file. Revealing a file is reveal_item's job.
bool names_local_or_shared_file(const std::string& url) {
    const GCharPtr scheme(g_uri_parse_scheme(url.c_str()));
    if (!scheme) return false;
    const std::string name = take_string(g_ascii_strdown(scheme.get(), -1));
    return name == "file" || name == "smb";
}

Result<void> open_url_in_scope(const std::vector<std::string>& scope, const UriLauncher& launch,
                               const std::string& url) {
    if (names_local_or_shared_file(url) || !url_in_scope(url, scope)) {
        return make_error("url not allowed by the opener scope: " + url);
    }
    return launch(url);
}

struct RevealRequest {
    std::string folder_uri;
    UriLauncher launch;
    Reply reply;
};

void finish_reveal(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<RevealRequest> request(static_cast<RevealRequest*>(data));
    GErrorPtr error;
    GVariantPtr answer(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, GErrorOut(error)));
    if (answer) {
        request->reply(Json(nullptr));
        return;
    }
    // No file manager implements the interface: show the folder through its URI handler.
    request->reply(null_or_error(request->launch(request->folder_uri)));
}

// Selects the item in a file manager window (org.freedesktop.FileManager1), falling back to
// opening the folder that holds it.
void reveal_item(const fs::path& path, UriLauncher launch, Reply reply) {
    const std::string item_uri = take_string(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    auto request = std::make_unique<RevealRequest>();
    request->folder_uri =
        take_string(g_filename_to_uri(path.parent_path().c_str(), nullptr, nullptr));
    request->launch = std::move(launch);
    request->reply = std::move(reply);

    auto bus = GObjectPtr<GDBusConnection>(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus) {
        request->reply(null_or_error(request->launch(request->folder_uri)));
        return;
    }
    const char* items[] = {item_uri.c_str(), nullptr};
    g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1",
                           "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                           "ShowItems", g_variant_new("(^ass)", items, ""), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, finish_reveal, request.release());
}

// Whether path, with links resolved, is folder or lies inside it.
bool lies_within(const fs::path& path, const fs::path& folder) {
    std::error_code error;
    const fs::path item = fs::weakly_canonical(path, error);
    if (error) return false;
    const fs::path base = fs::weakly_canonical(folder, error);
    if (error) return false;
    return std::mismatch(base.begin(), base.end(), item.begin(), item.end()).first == base.end();
}

// Pages may show only the app's own files: its data folder (the stores) and its log folder,
// as the store and log facilities name them. Anything else is refused before it is looked at,
// so the answer tells nothing about what exists elsewhere.
bool is_revealable(const AppConfig& config, const fs::path& path) {
    const fs::path folders[] = {xdg_data_home() / config.identifier,
                                xdg_state_home() / config.identifier / "logs"};
    return std::any_of(std::begin(folders), std::end(folders),
                       [&](const fs::path& folder) { return lies_within(path, folder); });
}

}  // namespace

Result<void> launch_default_for_uri(const std::string& uri) {
    // The display's launch context carries the startup notification, so the opened window may
    // take the focus.
    GdkDisplay* display = gdk_display_get_default();
    auto context = GObjectPtr<GdkAppLaunchContext>(
        display ? gdk_display_get_app_launch_context(display) : nullptr);
    GErrorPtr error;
    if (!g_app_info_launch_default_for_uri(uri.c_str(),
                                           context ? G_APP_LAUNCH_CONTEXT(context.get()) : nullptr,
                                           GErrorOut(error))) {
        return make_error("cannot open " + uri + ": " + error_message(error));
    }
    return {};
}

Result<Operations> install_opener(App& app, const UriLauncher& launch) {
    const OperationsRecorder recorder(app.commands());
    const std::vector<std::string> scope = app.config().opener_scope;

    app.commands().add_facility(
        "opener|open_url", {{"url", ArgType::String}}, [scope, launch](const Invocation& call) {
            return null_or_error(
                open_url_in_scope(scope, launch, call.args["url"].get<std::string>()));
        });

    app.commands().add_facility_async(
        "opener|reveal_item", {{"path", ArgType::String}},
        [launch, &config = app.config()](const Invocation& call, Reply reply) {
            const fs::path path = call.args["path"].get<std::string>();
            if (!path.is_absolute()) {
                reply(make_error("opener|reveal_item: not an absolute path: " + path.string()));
                return;
            }
            if (!is_revealable(config, path)) {
                reply(make_error("opener|reveal_item: not in the app's data or log folder: " +
                                 path.string()));
                return;
            }
            std::error_code error;
            if (!fs::exists(path, error)) {
                reply(make_error("opener|reveal_item: " + path.string() + ": " +
                                 (error ? error.message() : "no such file or directory")));
                return;
            }
            fs::path item = path.lexically_normal();
            if (!item.has_filename() && item.has_relative_path()) item = item.parent_path();
            reveal_item(item, launch, std::move(reply));
        });

    app.set_external_url_handler([scope, launch](const std::string& url) {
        if (auto opened = open_url_in_scope(scope, launch, url); !opened) {
            log(LogLevel::Warn, "deskview::opener", opened.error().message);
        }
    });
    return recorder.added();
}

}  // namespace deskview
