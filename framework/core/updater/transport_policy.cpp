/*
 * Judges schemes and hosts by their text alone, with no name lookup. Both checks rest on
 * is_loopback_host and return an empty result for yes or an error with the reason for no.
 */
#include "transport_policy.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace deskview::updater {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // Taking unsigned char matters: tolower is undefined for negative values other than EOF.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

bool is_loopback_host(std::string_view host) {
    std::string name = lower(host);
    if (name == "localhost") return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, name.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    in6_addr v6{};
    return ::inet_pton(AF_INET6, name.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

Result<void> check_transport(std::string_view scheme, std::string_view host) {
    const std::string kind = lower(scheme);
    if (kind == "https") return {};
    if (kind == "http" && is_loopback_host(host)) return {};
    if (kind == "http")
        return make_error("refused http://" + std::string(host) + ": plain http only for loopback");
    return make_error("refused a " + kind + " URL: only https");
}

Result<void> check_redirect_hosts(std::string_view from_host, std::string_view to_host) {
    // Loopback to loopback passes. The scheme is not looked at here; that is left to
    // check_transport.
    if (!is_loopback_host(from_host) && is_loopback_host(to_host)) {
        return make_error("refused a redirect from " + std::string(from_host) + " to " +
                          std::string(to_host) + ": a remote host may not point at this machine");
    }
    return {};
}

}  // namespace deskview::updater
