#include "app_config.hpp"

#include "build_config.hpp"
#include "embedded.hpp"
#include "url_scope.hpp"

namespace murmel {

namespace {

std::string join(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (auto part : parts) {
        if (part.empty()) continue;
        if (!out.empty()) out += ' ';
        out += part;
    }
    return out;
}

deskview::WindowConfig main_window() {
    deskview::WindowConfig window;
    window.label = kMainWindow;
    window.path = "/";
    window.title = kProductName;
    window.size = {744, 100};
    window.decorations = false;
    window.transparent = true;
    window.always_on_top = true;
    window.visible_on_all_workspaces = true;
    window.skip_taskbar = true;
    return window;
}

deskview::WindowConfig settings_window() {
    deskview::WindowConfig window;
    window.label = kSettingsWindow;
    window.path = "/settings";
    window.title = "Settings";
    window.size = {480, 580};
    window.min_size = deskview::LogicalSize{400, 500};
    window.center = true;
    window.visible = false;
    window.load_when_shown = true;
    return window;
}

}  // namespace

std::string content_security_policy(const RemoteHosts& hosts) {
    const std::string release = deskview::url_origin(hosts.update_endpoint);
    const std::string analytics = deskview::url_origin(hosts.analytics_host);
    // The playlist is fetched from the lo-fi host and its songs stream from there; the
    // fallback song is only ever played, so its origin is a media source and nothing else.
    const std::string lofi = deskview::url_origin(hosts.lofi_host);
    std::string fallback = deskview::url_origin(hosts.lofi_fallback_url);
    if (fallback == lofi) fallback.clear();
    return "default-src 'self'; " +
           join({"script-src 'self' 'unsafe-eval' 'unsafe-inline'",
                 "https://us-assets.i.posthog.com https://*.posthog.com"}) +
           "; style-src 'self' 'unsafe-inline'; img-src 'self' data:; " +
           join({"media-src 'self' https://*.githubusercontent.com", lofi, fallback}) +
           "; font-src 'self' data:; " +
           join({"connect-src 'self' https://*.posthog.com", analytics,
                 "https://github.com https://*.github.com https://*.githubusercontent.com",
                 "https://*.blob.core.windows.net", release, lofi});
}

std::vector<std::string> default_capability_operations() {
    return {
        "app|version",
        "app|name",
        "app|identifier",
        "app|framework_version",
        "event|listen",
        "event|unlisten",
        "event|emit",
        "event|emit_to",
        "window|inner_size",
        "window|outer_size",
        "window|inner_position",
        "window|outer_position",
        "window|scale_factor",
        "window|is_visible",
        "window|is_focused",
        "window|title",
        "window|current_monitor",
        "window|primary_monitor",
        "window|available_monitors",
        "window|show",
        "window|hide",
        "window|set_focus",
        "window|set_title",
        "window|set_size",
        "window|set_position",
        "window|set_input_region",
        "window|start_dragging",
        "store|load",
        "store|get",
        "store|set",
        "store|has",
        "store|delete",
        "store|clear",
        "store|reset",
        "store|keys",
        "store|values",
        "store|entries",
        "store|length",
        "store|reload",
        "store|save",
        "autostart|enable",
        "autostart|disable",
        "autostart|is_enabled",
        "opener|open_url",
        "opener|reveal_item",
        "shortcut|register",
        "shortcut|unregister",
        "shortcut|unregister_all",
        "shortcut|is_registered",
        "shortcut|session_type",
        "http|fetch",
        "log|log",
    };
}

std::vector<std::string> mixer_capability_operations() {
    return {"mixer|load", "mixer|unload", "mixer|play", "mixer|stop", "mixer|gain", "mixer|close"};
}

deskview::AppConfig make_app_config() {
    deskview::AppConfig config;
    config.product_name = kProductName;
    config.version = build::kVersion;
    config.identifier = build::kIdentifier;
    config.scheme = "murmel";
    config.content_security_policy = content_security_policy(
        {build::kUpdateEndpoint, build::kAnalyticsHost, build::kLofiHost, build::kLofiFallbackUrl});
    config.windows = {main_window(), settings_window()};
    auto operations = default_capability_operations();
    auto mixer = mixer_capability_operations();
    config.capabilities = {
        deskview::Capability{
            "default", {kMainWindow, kSettingsWindow}, {operations.begin(), operations.end()}},
        // The ambient mix is the bar's: only its page drives the native mixer.
        deskview::Capability{"mixer", {kMainWindow}, {mixer.begin(), mixer.end()}}};
    config.opener_scope = {"mailto:*", "tel:*", "http://*", "https://*"};
    config.assets = deskview::AssetTable(embedded_assets());
    config.automation = build::kAutomation;
    return config;
}

}  // namespace murmel
