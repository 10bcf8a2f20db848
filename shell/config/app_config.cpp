#include "app_config.hpp"

#include <set>

#include "build_config.hpp"
#include "embedded.hpp"
#include "url_scope.hpp"

namespace murmel {

namespace {

// Puts one space between parts and skips empty ones, so a missing origin leaves no gap: {"a", "",
// "b"} gives "a b". The policy code relies on this to drop sources.
std::string join(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (auto part : parts) {
        if (part.empty()) continue;
        if (!out.empty()) out += ' ';
        out += part;
    }
    return out;
}

// No position is set here. place_main_window moves the window at startup, or leaves it where it is
// when no monitor is reported.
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
    // Starts hidden. A close request on this window is later turned into a hide by the handler in
    // run_app.
    window.visible = false;
    window.load_when_shown = true;
    return window;
}

}  // namespace

// Hosts are reduced to their origins first, so a path such as /api/update does not reach the
// policy.
std::string content_security_policy(const RemoteHosts& hosts) {
    const std::string release = deskview::url_origin(hosts.update_endpoint);
    const std::string analytics = deskview::url_origin(hosts.analytics_host);
    // The playlist is fetched from the lo-fi host and its songs stream from there; the
    // fallback song is only ever played, so its origin is a media source and nothing else.
    const std::string lofi = deskview::url_origin(hosts.lofi_host);
    std::string fallback = deskview::url_origin(hosts.lofi_fallback_url);
    // A fallback song on the playlist's own host would put the same origin into media-src twice.
    // Clearing it lets join leave it out. Origins are compared, not URLs, so the path of the song
    // makes no difference.
    if (fallback == lofi) fallback.clear();
    // Sources are separated by spaces and directives by "; ". The release origin is added to
    // connect-src alone, the lo-fi origin to connect-src and media-src. A fetch directive not
    // listed here falls back to default-src, which is 'self'.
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

std::vector<deskview::Capability> capabilities(const FacilityOperations& operations) {
    std::set<std::string> both;
    for (const auto* list :
         {&operations.builtin, &operations.log, &operations.store, &operations.autostart,
          &operations.opener, &operations.shortcuts, &operations.http})
        both.insert(list->begin(), list->end());
    return {
        deskview::Capability{"default", {kMainWindow, kSettingsWindow}, std::move(both)},
        // The ambient mix is the bar's: only its page drives the native mixer.
        deskview::Capability{
            "mixer", {kMainWindow}, {operations.mixer.begin(), operations.mixer.end()}},
        // The bar's playback is what the media player shows, and its page enables it.
        deskview::Capability{
            "media", {kMainWindow}, {operations.media.begin(), operations.media.end()}},
        // The focus timer runs in the bar: it notifies, and follows the machine's sleep.
        deskview::Capability{"timer",
                             {kMainWindow},
                             [&] {
                                 std::set<std::string> timer(operations.notifications.begin(),
                                                             operations.notifications.end());
                                 timer.insert(operations.power.begin(), operations.power.end());
                                 return timer;
                             }()},
        // Own sounds are added from Preferences and played in the bar.
        deskview::Capability{"sounds",
                             {kMainWindow, kSettingsWindow},
                             {operations.sounds.begin(), operations.sounds.end()}},
    };
}

deskview::Operations withheld_operations() {
    return {};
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
    // The capabilities follow once the facilities are installed (install_facilities).
    config.opener_scope = {"mailto:*", "tel:*", "http://*", "https://*"};
    config.assets = deskview::AssetTable(embedded_assets());
    config.automation = build::kAutomation;
    return config;
}

}  // namespace murmel
