/*
 * Feeds JSON text to parse_manifest and checks the release picked for one platform, or the wording
 * of the refusal, then checks the date test is_rfc3339 on its own. The manifests are string
 * literals, and their URLs and signatures are compared as text only.
 */
#include "../manifest.hpp"

#include <gtest/gtest.h>

namespace deskview::updater {
namespace {

constexpr char kTarget[] = "linux-x86_64";

// Another platform comes first in the object, so the expected URL shows that the entry is chosen
// by key and not by position. The version loses its "v" on the way, while the date keeps its
// original text, fraction and offset included.
TEST(Manifest, ReadsTheReleaseOfTheTarget) {
    auto release = parse_manifest(R"({
        "version": "v2.0.0-rc.1", "notes": "Faster loops", "pub_date": "2025-01-31T14:05:09.5+09:00",
        "platforms": {
            "darwin-aarch64": { "url": "https://example.com/mac.tar.gz", "signature": "bWFj" },
            "linux-x86_64": { "url": "https://example.com/murmel-2.0.0-rc.1.tar.gz",
                              "signature": "c2ln" } } })",
                                  kTarget);
    ASSERT_TRUE(release) << release.error().message;
    EXPECT_EQ(release->version, "2.0.0-rc.1");
    EXPECT_EQ(release->semver.prerelease, (std::vector<std::string>{"rc", "1"}));
    EXPECT_EQ(release->notes, "Faster loops");
    EXPECT_EQ(release->pub_date, "2025-01-31T14:05:09.5+09:00");
    EXPECT_EQ(release->url, "https://example.com/murmel-2.0.0-rc.1.tar.gz");
    EXPECT_EQ(release->signature, "c2ln");
}

// Absent notes read as an empty string, but an absent date is reported as not set, so callers have
// to test pub_date before using it.
TEST(Manifest, NotesAndDateMayBeLeftOut) {
    auto release = parse_manifest(
        R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})", kTarget);
    ASSERT_TRUE(release) << release.error().message;
    EXPECT_EQ(release->notes, "");
    EXPECT_FALSE(release->pub_date);
}

TEST(Manifest, RefusesMalformedManifestsWithTheReason) {
    // A valid platforms member to join onto a broken head, so that the field under test is the
    // only thing wrong.
    const std::string good_platforms =
        R"("platforms":{"linux-x86_64":{"url":"https://e.com/p.tar.gz","signature":"c2ln"}})";
    struct Case {
        std::string json;
        std::string reason;
    };
    // The reason is a fragment of the expected message, which ties a refusal to its own check. The
    // dates cover a word, a day that does not exist (30 February) and a time without an offset.
    const std::vector<Case> cases = {
        {"{", "not valid JSON"},
        {"", "not valid JSON"},
        {"[1,2]", "not a JSON object"},
        {"{" + good_platforms + "}", "version is missing"},
        {R"({"version":2,)" + good_platforms + "}", "version must be a non-empty string"},
        {R"({"version":"",)" + good_platforms + "}", "version must be a non-empty string"},
        {R"({"version":"1.2",)" + good_platforms + "}", "not a semantic version"},
        {R"({"version":"latest",)" + good_platforms + "}", "not a semantic version"},
        {R"({"version":"1.0.0","notes":7,)" + good_platforms + "}", "notes must be a string"},
        {R"({"version":"1.0.0","pub_date":"yesterday",)" + good_platforms + "}", "pub_date"},
        {R"({"version":"1.0.0","pub_date":"2025-02-30T00:00:00Z",)" + good_platforms + "}",
         "pub_date"},
        {R"({"version":"1.0.0","pub_date":"2025-01-31T14:05:09",)" + good_platforms + "}",
         "pub_date"},
        {R"({"version":"1.0.0"})", "platforms must be an object"},
        {R"({"version":"1.0.0","platforms":[]})", "platforms must be an object"},
        {R"({"version":"1.0.0","platforms":{"darwin-aarch64":{"url":"u","signature":"s"}}})",
         "no release for linux-x86_64"},
        {R"({"version":"1.0.0","platforms":{"linux-x86_64":"u"}})", "must be an object"},
        {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"signature":"s"}}})",
         "platforms.linux-x86_64.url is missing"},
        {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"u"}}})",
         "platforms.linux-x86_64.signature is missing"},
        {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"u","signature":null}}})",
         "signature must be a non-empty string"},
    };
    for (const Case& c : cases) {
        auto release = parse_manifest(c.json, kTarget);
        ASSERT_FALSE(release) << c.json;
        EXPECT_NE(release.error().message.find(c.reason), std::string::npos)
            << c.json << "\n -> " << release.error().message;
    }
}

TEST(Manifest, Rfc3339DateTimes) {
    // Accepted forms include lower-case t and z, a space between date and time, second 60 for a
    // leap second, and 29 February in the leap year 2024.
    for (const char* good : {"2025-01-31T14:05:09Z", "2024-02-29t00:00:00z",
                             "2025-12-31 23:59:60-08:00", "2025-01-31T14:05:09.123456+05:30"}) {
        EXPECT_TRUE(is_rfc3339(good)) << good;
    }
    // Each text breaks one rule: no time, month 13, 29 February in 2023, hour 24, a point without
    // digits, an offset without a colon, a trailing space, a two-digit year.
    for (const char* bad :
         {"2025-01-31", "2025-13-01T00:00:00Z", "2023-02-29T00:00:00Z", "2025-01-31T24:00:00Z",
          "2025-01-31T14:05:09.Z", "2025-01-31T14:05:09+0530", "2025-01-31T14:05:09Z ",
          "25-01-31T14:05:09Z"}) {
        EXPECT_FALSE(is_rfc3339(bad)) << bad;
    }
}

}  // namespace
}  // namespace deskview::updater
