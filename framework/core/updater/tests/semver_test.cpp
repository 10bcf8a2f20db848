/*
 * Runs version texts through parse_semver and checks the parsed fields, the refusals and the order
 * that compare_precedence gives. Parsing yields a result that must be tested before it is
 * dereferenced, so the tests assert success first and only then read fields or compare.
 */
#include "../semver.hpp"

#include <gtest/gtest.h>

namespace deskview::updater {
namespace {

TEST(SemVer, ParsesReleasesPrereleasesAndBuilds) {
    // One text carries each optional part. The leading v is dropped, the prerelease splits at its
    // dots into three identifiers while the hyphen in x-y stays, and the build text is kept
    // unsplit.
    auto version = parse_semver("v1.22.333-rc.1.x-y+build.7");
    ASSERT_TRUE(version) << version.error().message;
    EXPECT_EQ(version->major, 1u);
    EXPECT_EQ(version->minor, 22u);
    EXPECT_EQ(version->patch, 333u);
    EXPECT_EQ(version->prerelease, (std::vector<std::string>{"rc", "1", "x-y"}));
    EXPECT_EQ(version->build, "build.7");
    EXPECT_EQ(without_v_prefix("v2.0.0"), "2.0.0");
    EXPECT_EQ(without_v_prefix("2.0.0"), "2.0.0");
}

TEST(SemVer, RefusesWhatIsNotASemanticVersion) {
    // Leading zeros are refused in numeric prerelease identifiers too (01), and the last entry is
    // a number too large for 64 bits.
    for (const char* text : {"",           "v",
                             "1",          "1.2",
                             "1.2.3.4",    "01.2.3",
                             "1.02.3",     "1.2.03",
                             "1.2.3-",     "1.2.3-rc..1",
                             "1.2.3-01",   "1.2.3+",
                             "1.2.3+a..b", "1.2.3-rc_1",
                             "a.b.c",      "-1.2.3",
                             "1.2.3 ",     " 1.2.3",
                             "V1.2.3",     "vv1.2.3",
                             "1.2.-3",     "99999999999999999999.0.0"}) {
        EXPECT_FALSE(parse_semver(text)) << '"' << text << '"';
    }
}

TEST(SemVer, PrecedenceFollowsSemverOrg) {
    // Each is lower than the next.
    const std::vector<std::string> ascending = {"0.4.5",       "0.4.10",        "0.10.0",
                                                "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                                                "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                                                "1.0.0-rc.1",  "1.0.0",         "1.0.1",
                                                "1.1.0",       "2.0.0",         "10.0.0"};
    // Each neighbouring pair is compared both ways. Plain text comparison would fail here: it puts
    // 0.4.10 before 0.4.5 and beta.11 before beta.2.
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        auto lower = parse_semver(ascending[i]);
        auto higher = parse_semver(ascending[i + 1]);
        ASSERT_TRUE(lower && higher) << ascending[i] << " " << ascending[i + 1];
        EXPECT_EQ(compare_precedence(*lower, *higher), std::strong_ordering::less)
            << ascending[i] << " < " << ascending[i + 1];
        EXPECT_EQ(compare_precedence(*higher, *lower), std::strong_ordering::greater)
            << ascending[i + 1] << " > " << ascending[i];
    }
}

TEST(SemVer, BuildMetadataAndThePrefixDoNotChangePrecedence) {
    auto plain = parse_semver("1.2.3");
    // The two texts differ in both prefix and build, yet must compare equal.
    auto with_build = parse_semver("v1.2.3+20250131");
    ASSERT_TRUE(plain && with_build);
    EXPECT_EQ(compare_precedence(*plain, *with_build), std::strong_ordering::equal);
}

}  // namespace
}  // namespace deskview::updater
