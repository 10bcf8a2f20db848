// Murmel's fixed configuration: identity, windows, content-security policy, capability and
// opener scope.
#pragma once

#include <string>
#include <string_view>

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

// Every facility operation that pages of the main and settings windows may call.
std::vector<std::string> default_capability_operations();
// The native mixer's operations, for the main window's page alone.
std::vector<std::string> mixer_capability_operations();

deskview::AppConfig make_app_config();

}  // namespace murmel
