/*
 * Two tables pin the transport rules: one runs scheme and host pairs through check_transport, and
 * with it is_loopback_host, the other runs address texts through is_this_machine_address. The
 * inputs are plain text, so no row needs a network or a name lookup.
 */
#include "../transport_policy.hpp"

#include <gtest/gtest.h>

namespace deskview::updater {
namespace {

TEST(TransportPolicy, HttpsAnywhereHttpOnlyOnLoopback) {
    struct Case {
        const char* scheme;
        const char* host;
        bool allowed;
    };
    // The refused http rows are mostly near misses: a loopback spelling that begins a longer name,
    // a hexadecimal form that inet_pton does not parse, and an IPv4-mapped address, which the host
    // check does not count as loopback.
    const std::vector<Case> cases = {
        {"https", "murmel.app", true},
        {"HTTPS", "murmel.app", true},
        {"http", "127.0.0.1", true},
        {"http", "127.255.3.4", true},
        {"http", "localhost", true},
        {"http", "LocalHost", true},
        {"http", "[::1]", true},
        {"http", "::1", true},
        {"http", "murmel.app", false},
        {"http", "128.0.0.1", false},
        {"http", "10.0.0.1", false},
        {"http", "127.0.0.1.example.com", false},
        {"http", "localhost.example.com", false},
        {"http", "0x7f000001", false},
        {"http", "[::ffff:127.0.0.1]", false},
        {"http", "[::2]", false},
        {"http", "", false},
        {"ftp", "127.0.0.1", false},
        {"file", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(check_transport(c.scheme, c.host).ok(), c.allowed) << c.scheme << "://" << c.host;
}

TEST(TransportPolicy, TheAddressesThatReachThisMachine) {
    // "localhost" is false here although the host check accepts it, because this function parses
    // numeric text only.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"127.0.0.1", true},
        {"127.255.3.4", true},
        {"0.0.0.0", true},
        {"0.1.2.3", true},
        {"::1", true},
        {"::", true},
        {"::ffff:127.0.0.1", true},
        {"::ffff:0.0.0.0", true},
        {"128.0.0.1", false},
        {"10.0.0.1", false},
        {"192.0.2.2", false},
        {"::ffff:10.0.0.1", false},
        {"::2", false},
        {"fe80::1", false},
        {"2001:db8::1", false},
        {"localhost", false},
        {"", false},
    };
    for (const auto& [address, here] : cases)
        EXPECT_EQ(is_this_machine_address(address), here) << address;
}

}  // namespace
}  // namespace deskview::updater
