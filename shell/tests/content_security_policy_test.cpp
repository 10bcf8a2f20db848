/*
 * Checks the policy both as plain text and split into directives. The first test searches the
 * string for fragments built from fixed hosts. The second varies the lo-fi hosts and uses parse to
 * see which directive each origin lands in: media-src must match exactly, connect-src is checked
 * by count, and the code, style, image and font directives must not contain them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app_config.hpp"

namespace murmel {
namespace {

using Directives = std::map<std::string, std::vector<std::string>>;

// "a x y; b z" as {a: [x, y], b: [z]}; a directive named twice is kept twice over, so that a
// test sees it (the web view would ignore the second).
Directives parse(const std::string& policy) {
    Directives directives;
    std::stringstream entries(policy);
    std::string entry;
    // Splitting at ';' leaves a leading space on later entries, which the stream extraction below
    // skips. An entry of nothing but blanks yields no name and is passed over.
    while (std::getline(entries, entry, ';')) {
        std::stringstream words(entry);
        std::string name;
        if (!(words >> name)) continue;
        auto& sources = directives[name];
        // The marker goes between the two source lists: "a x; a y" becomes a: [x, <repeated>, y].
        if (!sources.empty()) sources.push_back("<repeated>");
        for (std::string source; words >> source;) sources.push_back(source);
    }
    return directives;
}

// Compares whole sources, so an origin that is merely part of a longer source is not counted.
long count(const std::vector<std::string>& sources, const std::string& source) {
    return std::count(sources.begin(), sources.end(), source);
}

// The four origins differ, so a misplaced one can be recognised. The update and fallback URLs
// carry paths, which must not show up in the policy.
const RemoteHosts kHosts{"https://releases.example.com/api/update", "https://eu.i.example.com",
                         "https://bucket.example.net", "https://demo.example.org/songs/one.mp3"};

TEST(ContentSecurityPolicy, NamesEveryConfiguredHost) {
    const std::string policy = content_security_policy(kHosts);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(policy.rfind("default-src 'self'; ", 0), 0u);
    // Fragments with several sources also fix their order and adjacency, such as the release
    // origin directly before the lo-fi origin.
    for (const char* expected :
         {"script-src 'self' 'unsafe-eval' 'unsafe-inline' https://us-assets.i.posthog.com",
          "media-src 'self' https://*.githubusercontent.com https://bucket.example.net",
          "https://eu.i.example.com", "https://releases.example.com https://bucket.example.net",
          "font-src 'self' data:", "style-src 'self' 'unsafe-inline'"}) {
        EXPECT_NE(policy.find(expected), std::string::npos) << expected << "\n" << policy;
    }
    EXPECT_EQ(policy.find("/api/update"), std::string::npos);
}

// The lo-fi player fetches its playlist (connect-src) and plays songs (media-src) from the
// bucket, and plays the fallback song from wherever it is served; nothing else opens to them.
TEST(ContentSecurityPolicy, LofiOriginsOnlyWhereThePlayerNeedsThem) {
    struct Case {
        const char* name;
        std::string lofi_host;
        std::string fallback_url;
        std::vector<std::string> media_lofi;  // after 'self' and the user-content domain
        std::vector<std::string> connect_lofi;
    };
    // The cases cover when two URLs share an origin. A different port makes a different origin, so
    // 18433 and 18434 are both listed, while a host in other letter case is the same origin and
    // appears once.
    const std::vector<Case> cases = {
        {"own host for the fallback",
         "https://bucket.example.net",
         "https://demo.example.org/songs/one.mp3",
         {"https://bucket.example.net", "https://demo.example.org"},
         {"https://bucket.example.net"}},
        {"fallback on the bucket, named in other case",
         "https://bucket.example.net/",
         "https://Bucket.Example.net/fallback.mp3",
         {"https://bucket.example.net"},
         {"https://bucket.example.net"}},
        {"loopback with ports",
         "https://127.0.0.1:18433",
         "https://127.0.0.1:18434/f.mp3?x=1",
         {"https://127.0.0.1:18433", "https://127.0.0.1:18434"},
         {"https://127.0.0.1:18433"}},
        {"no fallback song",
         "https://bucket.example.net",
         "",
         {"https://bucket.example.net"},
         {"https://bucket.example.net"}},
    };
    for (const Case& c : cases) {
        // Starts from a fresh copy, so a case changes only the two lo-fi fields.
        RemoteHosts hosts = kHosts;
        hosts.lofi_host = c.lofi_host;
        hosts.lofi_fallback_url = c.fallback_url;
        const std::string policy = content_security_policy(hosts);
        Directives directives = parse(policy);

        // A missing directive gives an empty list here, because operator[] inserts one. The size
        // check below then stops the test before begin() + 2 could run past the end.
        std::vector<std::string> media = directives["media-src"];
        ASSERT_GE(media.size(), 2u) << c.name << "\n" << policy;
        EXPECT_EQ(std::vector<std::string>(media.begin(), media.begin() + 2),
                  (std::vector<std::string>{"'self'", "https://*.githubusercontent.com"}))
            << c.name;
        // The whole remainder is compared, so an extra, repeated or reordered origin fails.
        EXPECT_EQ(std::vector<std::string>(media.begin() + 2, media.end()), c.media_lofi)
            << c.name << "\n"
            << policy;

        const std::vector<std::string>& connect = directives["connect-src"];
        // The count must be exactly one, so a duplicate fails as well as an absence.
        for (const std::string& origin : c.connect_lofi) {
            EXPECT_EQ(count(connect, origin), 1) << c.name << " " << origin << "\n" << policy;
        }
        for (const std::string& origin : c.media_lofi) {
            if (count(c.connect_lofi, origin) != 0) continue;
            EXPECT_EQ(count(connect, origin), 0) << c.name << " " << origin << "\n" << policy;
        }
        // No lo-fi origin leaks into the directives that load code, styles, images or fonts.
        for (const char* name : {"default-src", "script-src", "style-src", "img-src", "font-src"}) {
            for (const std::string& origin : c.media_lofi) {
                EXPECT_EQ(count(directives[name], origin), 0) << c.name << " " << name;
            }
        }
        // Looks for the marker that parse inserts, because a browser ignores the second occurrence
        // of a directive and its sources would have no effect.
        for (const auto& [name, sources] : directives) {
            EXPECT_EQ(count(sources, "<repeated>"), 0) << c.name << " " << name << " twice";
            EXPECT_EQ(count(sources, ""), 0) << c.name << " " << name;
        }
    }
}

}  // namespace
}  // namespace murmel
