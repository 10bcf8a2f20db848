/*
 * Checks that JSON parsing refuses text nested past a fixed depth, or malformed, with an error
 * instead of a crash, and that what it accepts can be used afterwards. The manifest and store
 * readers are fed deep text as well, to show that they pass through the same bound.
 */
#include "json.hpp"

#include <gtest/gtest.h>

#include <string>

#include "store.hpp"
#include "updater/manifest.hpp"

namespace deskview {
namespace {

// A depth of 2 gives "[[]]".
std::string nested_arrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(ParseJson, BoundsTheNestingDepth) {
    struct Case {
        const char* what;
        std::string text;
        bool parses;
    };
    const std::string brackets(300000, '[');
    // An outer object or array around 128 levels makes 129, one too many. Brackets inside strings
    // must not count, so escapes matter: an escaped quote keeps the string open, while a quote
    // after an escaped backslash closes it and the brackets that follow do count.
    const Case cases[] = {
        {"arrays at the bound", nested_arrays(kMaxJsonDepth), true},
        {"arrays one past it", nested_arrays(kMaxJsonDepth + 1), false},
        {"objects and arrays mixed past it", "{\"a\":" + nested_arrays(kMaxJsonDepth) + "}", false},
        {"300 KB of nesting", nested_arrays(150000), false},
        {"brackets inside a string", "[\"" + brackets + "\"]", true},
        {"brackets after an escaped quote", "[\"\\\"" + brackets + "\"]", true},
        {"nesting after an escaped backslash", "[\"\\\\\"," + nested_arrays(kMaxJsonDepth) + "]",
         false},
    };
    for (const Case& c : cases) {
        auto parsed = parse_json(c.text);
        EXPECT_EQ(parsed.ok(), c.parses) << c.what;
        if (!c.parses && !parsed.ok()) {
            EXPECT_EQ(parsed.error().message, "nested deeper than 128 levels") << c.what;
        }
    }
}

TEST(ParseJson, TheDeepestValueItAcceptsCopiesAndSerialises) {
    const std::string text = nested_arrays(kMaxJsonDepth);
    auto parsed = parse_json(text);
    ASSERT_TRUE(parsed.ok());
    // Copying and serialising walk the nesting as well, so the bound has to suit them and not only
    // the parser.
    const Json copy = *parsed;
    EXPECT_EQ(copy.dump(), text);
}

TEST(ParseJson, RefusesTextThatIsNotJson) {
    for (const char* text : {"", "{", "[1,]", "{\"a\" 1}", "nul", "]]]"}) {
        auto parsed = parse_json(text);
        ASSERT_FALSE(parsed.ok()) << text;
        EXPECT_EQ(parsed.error().message, "not valid JSON") << text;
    }
}

TEST(ParseJson, AcceptsAnyJsonValueWithinTheBound) {
    EXPECT_EQ(*parse_json(R"({"b": [1, {"c": null}], "a": "x"})"),
              (Json{{"b", {1, {{"c", nullptr}}}}, {"a", "x"}}));
    EXPECT_EQ(*parse_json("42"), Json(42));
    // The second argument replaces the default bound. Only containers count: "[[1]]" has two
    // levels, so it passes at 2 and fails at 1.
    EXPECT_EQ(*parse_json("[[1]]", 2), (Json{{1}}));
    EXPECT_FALSE(parse_json("[[1]]", 1).ok());
}

// The manifest from the release host and the store files read at start: deep text in either
// is refused with the reason instead of taking the process down.
TEST(ParseJson, FilesFromOutsideAreBoundedToo) {
    std::string deep;
    // Each opening gets its closing brace below, so depth is the only reason to refuse the text.
    for (int i = 0; i < 200000; ++i) deep += "{\"a\":";
    deep += "1" + std::string(200000, '}');

    auto manifest = updater::parse_manifest(deep, "linux-x86_64");
    ASSERT_FALSE(manifest.ok());
    EXPECT_EQ(manifest.error().message, "manifest: nested deeper than 128 levels");

    auto store = parse_store_file(deep);
    ASSERT_FALSE(store.ok());
    EXPECT_EQ(store.error().message, "nested deeper than 128 levels");
}

}  // namespace
}  // namespace deskview
