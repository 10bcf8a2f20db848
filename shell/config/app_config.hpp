// Murmel's fixed configuration: identity, windows, content-security policy, capability and
// opener scope.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app.hpp"

namespace murmel {

inline constexpr char kProductName[] = "Murmel";
inline constexpr char kMainWindow[] = "main";
inline constexpr char kSettingsWindow[] = "settings";

struct RemoteHosts {
    std::string update_endpoint;
    std::string analytics_host;
    std::string lofi_host;
    // The song of the built-in playlist; only its origin goes into the policy.
    std::string lofi_fallback_url;
};

// The policy for every page, built from the product's remote hosts.
std::string content_security_policy(const RemoteHosts& hosts);

// The operations each facility registered, as its install returned them.
struct FacilityOperations {
    deskview::Operations builtin;  // app|, event| and window|: App::create registers them
    deskview::Operations log, store, autostart, opener, shortcuts, http, mixer, media;
    deskview::Operations notifications, power;  // the bar's timer: its news and its away side
    deskview::Operations sounds;                // the user's own sounds
};

// Which windows' pages may call which of those operations.
std::vector<deskview::Capability> capabilities(const FacilityOperations& operations);
// Operations that are registered but that no window's page may call.
deskview::Operations withheld_operations();

deskview::AppConfig make_app_config();

}  // namespace murmel
