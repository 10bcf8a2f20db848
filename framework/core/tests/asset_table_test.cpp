/*
 * Checks how request paths become assets, how percent escapes are decoded and how a content type
 * is picked from a path. Requests are resolved against a small constant table that includes
 * entries no request may reach, so a null result there proves the path was refused and not merely
 * absent. Decoding is also tested alone, since resolving relies on it to see through escaped dots,
 * slashes and backslashes.
 */
#include "asset_table.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace deskview {
namespace {

// The array also holds the terminating NUL; the entries below give size 1, which leaves it out.
const unsigned char kBytes[] = "x";

// The last two entries are traps: lookup is exact, so only the path checks keep requests
// with a ".." segment or a backslash from reaching them.
const std::array<Asset, 7> kAssets{{
    {"/index.html", kBytes, 1},
    {"/settings.html", kBytes, 1},
    {"/dialog.html", kBytes, 1},
    {"/assets/app 1.js", kBytes, 1},
    {"/sounds/rain.m4a", kBytes, 1},
    {"/sounds/../secret.txt", kBytes, 1},
    {"/sounds\\rain.m4a", kBytes, 1},
}};

TEST(AssetTable, ResolvesRequestPaths) {
    AssetTable table(kAssets);
    struct Case {
        std::string request;
        const char* expected;  // nullptr: not found
    };
    // The query and fragment are cut before the lookup, so /settings?tab=about#x becomes /settings
    // and then finds /settings.html. Segment checks have to see the decoded path:
    // /sounds%2F%2E.%2Fsecret.txt decodes to the trap entry /sounds/../secret.txt and would match
    // it otherwise. The NUL row passes a length of 12, 11 characters plus the NUL, because a plain
    // literal would end at the NUL. Keep the array size equal to the row count: a larger size
    // silently adds rows with an empty request that expect null.
    const std::array<Case, 35> cases{{
        {"/", "/index.html"},
        {"/?lang=ko", "/index.html"},
        {"/#top", "/index.html"},
        {"/index.html", "/index.html"},
        {"/settings", "/settings.html"},
        {"/settings/", "/settings.html"},
        {"/settings?tab=about#x", "/settings.html"},
        {"/dialog", "/dialog.html"},
        {"/dialog/", "/dialog.html"},
        {"/assets/app%201.js", "/assets/app 1.js"},
        {"/sounds/rain.m4a?v=2", "/sounds/rain.m4a"},
        {"/%73ounds/rain.m4a", "/sounds/rain.m4a"},
        {"/missing.html", nullptr},
        {"/settings.html/", nullptr},
        {"/Index.html", nullptr},
        {"/assets/app 1.js/..", nullptr},
        {"/../index.html", nullptr},
        {"/sounds/../index.html", nullptr},
        {"/sounds/%2e%2e/index.html", nullptr},
        {"/sounds/%2E%2E/index.html", nullptr},
        {"/sounds/.%2e/index.html", nullptr},
        {"/sounds%2F..%2Findex.html", nullptr},
        {"/..", nullptr},
        {"/sounds/../secret.txt", nullptr},
        {"/sounds/%2e%2e/secret.txt", nullptr},
        {"/sounds%2F%2E.%2Fsecret.txt", nullptr},
        {"/sounds/../secret.txt#frag", nullptr},
        {"/sounds\\rain.m4a", nullptr},
        {"/sounds%5Crain.m4a", nullptr},
        {"/index.html%00", nullptr},
        {std::string("/index.html\0", 12), nullptr},
        {"/index%2", nullptr},
        {"/index%zz.html", nullptr},
        {"/%", nullptr},
        {"index.html", nullptr},
    }};
    for (const auto& c : cases) {
        // Adds the request to any failure message inside the loop, since the checks themselves
        // don't print it.
        SCOPED_TRACE(c.request);
        const Asset* asset = table.resolve(c.request);
        if (c.expected == nullptr) {
            EXPECT_EQ(asset, nullptr);
        } else {
            // Must stop the test on null, because the next line reads through the pointer.
            ASSERT_NE(asset, nullptr);
            EXPECT_EQ(asset->path, c.expected);
        }
    }
}

TEST(AssetTable, EmptyTableFindsNothing) {
    EXPECT_EQ(AssetTable().resolve("/"), nullptr);
}

TEST(PercentDecode, DecodesEscapesAndRejectsMalformedOnes) {
    std::string out;
    ASSERT_TRUE(percent_decode("/a%20b%2Fc%e2%82%ac+", out));
    // An escaped slash becomes a real one, the three escapes e2 82 ac become the raw UTF-8 bytes
    // of one character, and a plus stays a plus instead of turning into a space.
    EXPECT_EQ(out, "/a b/c\xe2\x82\xac+");
    EXPECT_FALSE(percent_decode("%4", out));
    EXPECT_FALSE(percent_decode("%g0", out));
    // This escape is well formed but is refused because it decodes to NUL, unlike the truncated
    // and non-hex ones above.
    EXPECT_FALSE(percent_decode("%00", out));
}

TEST(ContentType, FollowsTheExtension) {
    // The last rows fix the edge cases: the extension matches in any case, only the part after the
    // last dot counts (gz, not tar), and a dot in a folder name is not an extension.
    const std::array<std::pair<const char*, const char*>, 20> cases{{
        {"/index.html", "text/html; charset=utf-8"},
        {"/a/app.js", "text/javascript"},
        {"/a/worker.mjs", "text/javascript"},
        {"/a/app.css", "text/css"},
        {"/locales/en.json", "application/json"},
        {"/manifest.webmanifest", "application/manifest+json"},
        {"/icon.svg", "image/svg+xml"},
        {"/icon.png", "image/png"},
        {"/favicon.ico", "image/x-icon"},
        {"/font.woff2", "font/woff2"},
        {"/font.woff", "font/woff"},
        {"/font.ttf", "font/ttf"},
        {"/sounds/rain.m4a", "audio/mp4"},
        {"/sounds/bell.mp3", "audio/mpeg"},
        {"/sounds/bell.wav", "audio/wav"},
        {"/LICENSE.txt", "text/plain; charset=utf-8"},
        {"/ICON.PNG", "image/png"},
        {"/archive.tar.gz", "application/octet-stream"},
        {"/README", "application/octet-stream"},
        {"/dir.js/file", "application/octet-stream"},
    }};
    for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

}  // namespace
}  // namespace deskview
