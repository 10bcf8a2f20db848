// Semantic versions (semver.org 2.0.0): parsing and precedence.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "../result.hpp"

namespace deskview::updater {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> prerelease;  // dot-separated identifiers after '-'
    std::string build;                    // after '+'; ignored by precedence
};

// "1.2.3", "v1.2.3", "1.2.3-rc.1+build.5". Leading zeros in numbers are refused.
Result<SemVer> parse_semver(std::string_view text);

// Precedence: numbers first, then a release outranks its prereleases, whose identifiers
// compare numerically when both are numeric, else as ASCII, numeric below alphanumeric.
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

// The text without a leading 'v'.
std::string without_v_prefix(std::string_view version);

}  // namespace deskview::updater
