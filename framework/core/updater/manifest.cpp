/*
 * Checks an update manifest and extracts the release for one target platform. parse_manifest works
 * through the fields in order and returns the first error, so a caller gets either a filled
 * Release or a message starting with "manifest: ". The helpers above it check required strings and
 * the date format.
 */
#include "manifest.hpp"

#include "../json.hpp"

namespace deskview::updater {

namespace {

// Reads exactly count ASCII digits: "2025-01" at 5 with count 2 gives 1. On false, value may hold
// part of a number, so callers must not use it.
bool digits_at(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// month must be 1 to 12, as it indexes the table. 2000 is a leap year, 1900 is not.
int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// where is the path put before the key in messages: "" for top-level fields, or
// "platforms.<target>." for nested ones.
Result<std::string> required_string(const Json& object, const char* key, const std::string& where) {
    const auto it = object.find(key);
    if (it == object.end()) return make_error("manifest: " + where + key + " is missing");
    if (!it->is_string() || it->get_ref<const std::string&>().empty())
        return make_error("manifest: " + where + key + " must be a non-empty string");
    return it->get<std::string>();
}

}  // namespace

bool is_rfc3339(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The length test comes before the first direct index: 19 characters of date and time plus at
    // least one for the zone keep every fixed position in range.
    if (!digits_at(text, 0, 4, year) || text.size() < 20 || text[4] != '-' ||
        !digits_at(text, 5, 2, month) || text[7] != '-' || !digits_at(text, 8, 2, day) ||
        (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || !digits_at(text, 11, 2, hour) ||
        text[13] != ':' || !digits_at(text, 14, 2, minute) || text[16] != ':' ||
        !digits_at(text, 17, 2, second)) {
        return false;
    }
    // The month range is tested before days_in_month uses it. Second 60 is accepted for leap
    // seconds.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
        minute > 59 || second > 60) {
        return false;
    }
    std::size_t at = 19;
    if (text[at] == '.') {
        const std::size_t start = ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        // A dot needs at least one digit after it, so "09.Z" is refused.
        if (at == start) return false;
    }
    // If the fraction runs to the end of the text, zone is empty and fails both tests below.
    // Otherwise it must be Z or six characters such as "+02:00".
    const std::string_view zone = text.substr(at);
    if (zone == "Z" || zone == "z") return true;
    int zone_hour = 0, zone_minute = 0;
    return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') &&
           digits_at(zone, 1, 2, zone_hour) && zone[3] == ':' &&
           digits_at(zone, 4, 2, zone_minute) && zone_hour <= 23 && zone_minute <= 59;
}

Result<Release> parse_manifest(std::string_view json_text, std::string_view target) {
    auto parsed = parse_json(json_text);
    if (!parsed) return make_error("manifest: " + parsed.error().message);
    const Json manifest = std::move(*parsed);
    if (!manifest.is_object()) return make_error("manifest: not a JSON object");

    Release release;
    auto version = required_string(manifest, "version", "");
    if (!version) return version.error();
    auto semver = parse_semver(*version);
    if (!semver) return make_error("manifest: " + semver.error().message);
    release.version = without_v_prefix(*version);
    release.semver = std::move(*semver);

    // Notes and date are optional, but a present field of the wrong kind fails the whole manifest.
    if (const auto notes = manifest.find("notes"); notes != manifest.end()) {
        if (!notes->is_string()) return make_error("manifest: notes must be a string");
        release.notes = notes->get<std::string>();
    }
    if (const auto date = manifest.find("pub_date"); date != manifest.end()) {
        // The type is tested first because get_ref throws on a value that is not a string.
        if (!date->is_string() || !is_rfc3339(date->get_ref<const std::string&>()))
            return make_error("manifest: pub_date must be an RFC 3339 date-time");
        release.pub_date = date->get<std::string>();
    }

    const auto platforms = manifest.find("platforms");
    if (platforms == manifest.end() || !platforms->is_object())
        return make_error("manifest: platforms must be an object");
    const auto platform = platforms->find(std::string(target));
    if (platform == platforms->end())
        return make_error("manifest: no release for " + std::string(target));
    // Without this check, a platform entry of another type would be reported as lacking its url.
    if (!platform->is_object())
        return make_error("manifest: platforms." + std::string(target) + " must be an object");
    const std::string where = "platforms." + std::string(target) + ".";
    auto url = required_string(*platform, "url", where);
    if (!url) return url.error();
    auto signature = required_string(*platform, "signature", where);
    if (!signature) return signature.error();
    release.url = std::move(*url);
    release.signature = std::move(*signature);
    return release;
}

}  // namespace deskview::updater
