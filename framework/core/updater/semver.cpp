/*
 * Parses version text by cutting it from the back: the build part goes first, then the prerelease,
 * and what remains must be exactly three numbers. Parsing refuses leading zeros in numeric
 * prerelease identifiers, and the ordering relies on that to compare digit strings by length, so a
 * SemVer filled by hand has to keep the same rule.
 */
#include "semver.hpp"

#include <algorithm>
#include <charconv>

namespace deskview::updater {

namespace {

bool is_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-';
    });
}

// Keeps empty parts: "a..b" gives "a", "" and "b", and an empty text gives one empty part. The
// parser depends on this to refuse doubled, leading or trailing separators.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        // On the last part end is npos, so the length is huge and substr clamps it to the end of
        // the text.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

bool parse_number(std::string_view text, std::uint64_t& out) {
    if (!is_digits(text) || (text.size() > 1 && text[0] == '0')) return false;
    // A number that does not fit 64 bits is reported as an error here, so it is refused instead of
    // wrapping.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    const bool a_numeric = is_digits(a);
    const bool b_numeric = is_digits(b);
    if (a_numeric && b_numeric) {
        // The longer digit string is the larger number: "9" sorts below "10" because 1 < 2.
        // Nothing is converted, so identifiers too long for an integer still compare correctly.
        if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros
        return a.compare(b) <=> 0;
    }
    if (a_numeric != b_numeric)
        return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

}  // namespace

std::string without_v_prefix(std::string_view version) {
    if (!version.empty() && version[0] == 'v') version.remove_prefix(1);
    return std::string(version);
}

Result<SemVer> parse_semver(std::string_view text) {
    const auto bad = [text](const char* why) {
        return make_error("not a semantic version: \"" + std::string(text) + "\" (" + why + ")");
    };
    std::string_view rest = text;
    if (!rest.empty() && rest[0] == 'v') rest.remove_prefix(1);

    SemVer version;
    // The build goes first because it may itself contain '-': in "1.2.3+a-b" the dash would
    // otherwise start a prerelease.
    if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
        const std::string_view build = rest.substr(plus + 1);
        for (std::string_view part : split(build, '.'))
            if (!is_identifier(part)) return bad("bad build metadata");
        version.build = std::string(build);
        rest = rest.substr(0, plus);
    }
    // Only the first dash separates, so "1.0.0-x-y" has the single identifier "x-y".
    if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
        for (std::string_view part : split(rest.substr(dash + 1), '.')) {
            if (!is_identifier(part)) return bad("bad prerelease identifier");
            if (is_digits(part) && part.size() > 1 && part[0] == '0')
                return bad("leading zero in a prerelease number");
            version.prerelease.emplace_back(part);
        }
        rest = rest.substr(0, dash);
    }
    const auto numbers = split(rest, '.');
    if (numbers.size() != 3) return bad("expected MAJOR.MINOR.PATCH");
    if (!parse_number(numbers[0], version.major) || !parse_number(numbers[1], version.minor) ||
        !parse_number(numbers[2], version.patch)) {
        return bad("bad number");
    }
    return version;
}

std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b) {
    if (a.major != b.major) return a.major <=> b.major;
    if (a.minor != b.minor) return a.minor <=> b.minor;
    if (a.patch != b.patch) return a.patch <=> b.patch;
    if (a.prerelease.empty() != b.prerelease.empty())
        return a.prerelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    const std::size_t common = std::min(a.prerelease.size(), b.prerelease.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto order = compare_identifier(a.prerelease[i], b.prerelease[i]);
        if (order != std::strong_ordering::equal) return order;
    }
    // With equal leading identifiers the longer list wins: "1.0.0-rc" sorts below "1.0.0-rc.1".
    return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace deskview::updater
