/*
 * Decides from text alone whether a fetch or redirect may go ahead, without resolving names or
 * connecting. check_transport and check_redirect_hosts judge host names through is_loopback_host,
 * while check_redirect_address judges a numeric address through is_this_machine_address, which
 * accepts more forms. An empty Result means allowed.
 */
#include "transport_policy.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

namespace deskview::updater {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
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
    // inet_pton takes IPv6 without brackets. The IPv4 attempt has already run, so a bracketed IPv4
    // address is not accepted.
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
    // A loopback host may redirect to loopback, which keeps local release servers usable.
    if (!is_loopback_host(from_host) && is_loopback_host(to_host)) {
        return make_error("refused a redirect from " + std::string(from_host) + " to " +
                          std::string(to_host) + ": a remote host may not point at this machine");
    }
    return {};
}

bool is_this_machine_address(std::string_view address) {
    const std::string text(address);
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        const std::uint32_t first_octet = ntohl(v4.s_addr) >> 24;
        return first_octet == 127 || first_octet == 0;
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) != 1) return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6) || IN6_IS_ADDR_UNSPECIFIED(&v6)) return true;
    if (!IN6_IS_ADDR_V4MAPPED(&v6)) return false;
    const std::uint8_t first_octet = v6.s6_addr[12];
    return first_octet == 127 || first_octet == 0;
}

Result<void> check_redirect_address(bool from_this_machine, std::string_view to_host,
                                    std::string_view to_address) {
    if (from_this_machine || !is_this_machine_address(to_address)) return {};
    return make_error("refused a redirect to " + std::string(to_host) + " (" +
                      std::string(to_address) + "): a remote host may not point at this machine");
}

}  // namespace deskview::updater
