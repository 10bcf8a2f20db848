// Which URLs the updater may fetch: https anywhere, plain http only on this machine (tests and
// local release servers).
#pragma once

#include <string_view>

#include "../result.hpp"

namespace deskview::updater {

// "localhost", 127.0.0.0/8 and ::1 (with or without brackets); nothing that merely resolves
// to them, such as other names.
bool is_loopback_host(std::string_view host);

// scheme and host as a URL parser split them.
Result<void> check_transport(std::string_view scheme, std::string_view host);

// A remote host may not send the updater to this machine, where other services listen. This
// refuses the names that spell loopback before anything connects; check_redirect_address
// decides on what the name led to.
Result<void> check_redirect_hosts(std::string_view from_host, std::string_view to_host);

// Whether a numeric IPv4 or IPv6 address (as inet_ntop writes it) reaches this machine:
// 127.0.0.0/8, ::1 and the unspecified 0.0.0.0/8 and ::, also IPv4-mapped.
bool is_this_machine_address(std::string_view address);

// The connection a redirect leads to: refused when it reaches this machine but the response
// that redirected came from elsewhere. to_host names it in the error.
Result<void> check_redirect_address(bool from_this_machine, std::string_view to_host,
                                    std::string_view to_address);

}  // namespace deskview::updater
