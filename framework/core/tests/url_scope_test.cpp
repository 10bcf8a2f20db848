/*
 * Runs tables of inputs through the wildcard matcher, the scope check for URLs and the extraction
 * of an origin. The scope check is stricter than the matcher: it also refuses texts with spaces or
 * control characters that a pattern alone would let through. Origins come out in one normal form,
 * and an empty string stands for a URL that has none.
 */
#include "url_scope.hpp"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace deskview {
namespace {

TEST(GlobMatch, StarMatchesAnyRun) {
    // A star may match nothing, and the pattern has to cover the whole text with case respected.
    // In "abcbc" the first "c" is not the end, so the second star of "a*b*c" has to grow to "cb".
    // The long run of a's makes the matcher move its star forward many times before "aaab" fits.
    const std::vector<std::tuple<std::string, std::string, bool>> cases{
        {"https://*", "https://example.com/a?b", true},
        {"https://*", "https://", true},
        {"https://*", "http://example.com", false},
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "abcbc", true},
        {"a*b*c", "aXbY", false},
        {"*.example.com", "www.example.com", true},
        {"*.example.com", "example.com", false},
        {"a**b", "ab", true},
        {"abc", "ABC", false},
        {"a?c", "abc", false},  // only '*' is special
        {"a?c", "a?c", true},
        {"*aaab", "aaaaaaaaaaaaaaaaaaaaaaaaab", true},
    };
    for (const auto& [pattern, text, matches] : cases) {
        EXPECT_EQ(glob_match(pattern, text), matches) << pattern << " ~ " << text;
    }
}

TEST(UrlInScope, MatchesPatternsAndRefusesOddTexts) {
    const std::vector<std::string> scope{"http://*", "https://*", "mailto:*", "tel:*"};
    const std::vector<std::pair<std::string, bool>> cases{
        {"https://murmel.app/help", true},
        {"mailto:support@example.com", true},
        {"tel:+123", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"HTTPS://example.com", false},
        {"https://a.com/x y", false},
        {"https://a.com/\tx", false},
        {"https://a.com/\nx", false},
        {"https://a.com/\x7f", false},
        {" https://a.com", false},
        {"", false},
    };
    for (const auto& [url, allowed] : cases) EXPECT_EQ(url_in_scope(url, scope), allowed) << url;
    // An empty scope allows nothing; it does not mean "no limits".
    EXPECT_FALSE(url_in_scope("https://a.com", {}));
}

TEST(UrlOrigin, KeepsSchemeHostAndPort) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"murmel://localhost/settings?x#y", "murmel://localhost"},
        {"HTTPS://Example.COM:8443/a", "https://example.com:8443"},
        {"http://user:pw@host.test/x", "http://host.test"},
        {"http://host.test?q", "http://host.test"},
        {"http://host.test#f", "http://host.test"},
        {"http://[::1]:8080/", "http://[::1]:8080"},
        {"mailto:a@b.c", ""},
        {"file:///tmp/x", ""},
        {"/relative/path", ""},
        {"://host", ""},
        {"1http://host", ""},
        {"ht tp://host", ""},
    };
    for (const auto& [url, origin] : cases) EXPECT_EQ(url_origin(url), origin) << url;
}

}  // namespace
}  // namespace deskview
