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

// A remote host may not send the updater to this machine, where other services listen.
Result<void> check_redirect_hosts(std::string_view from_host, std::string_view to_host);

}  // namespace deskview::updater
