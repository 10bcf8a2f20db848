/*
 * Signs a small package with freshly generated minisign keys and checks that verification accepts
 * it for the release named in the signed comment and refuses it for others. The fixture's verify
 * helper runs the whole chain: decode the public key, decode the signature, open the package,
 * verify. A test sees the error of whichever step fails first. The remaining tests call the key
 * parser, the comment field reader and the comment-only check directly. The fixture's setup fails
 * when the minisign tool cannot make keys.
 */
#include "../minisign.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "../../tests/test_support.hpp"
#include "../../unique_fd.hpp"
#include "updater_fixtures.hpp"

namespace deskview::updater {
namespace {

using fixtures::base64;
using fixtures::MinisignKey;

// Signatures and keys made by the minisign tool, checked against a package file.
class MinisignVerify : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(key_.ok() && other_key_.ok()) << "minisign -G failed";
        fixtures::write_file(package_, std::string(100000, 'x') + "murmel");
    }

    // The expected release stands for what the manifest offers, and the default agrees with
    // kComment. The package is reopened on each call, so a test may rewrite it between signing and
    // verifying.
    Result<void> verify(const std::string& signature_file,
                        const SignedRelease& expected = kRelease) {
        auto key = decode_public_key(key_.public_key_base64());
        if (!key) return key.error();
        // The base64 covers the complete multi-line signature file, not just its signature line.
        auto signature = decode_signature(base64(signature_file));
        if (!signature) return signature.error();
        UniqueFd fd(::open(package_.c_str(), O_RDONLY | O_CLOEXEC));
        return verify_package(*key, *signature, fd.get(), expected);
    }

    static inline const SignedRelease kRelease{"1.2.3", "linux-x86_64", "murmel-1.2.3.tar.gz"};

    // Declared before the keys and the package path, which are built from it. Members are
    // initialised in this order and destroyed in reverse, so the folder outlives the keys.
    test_support::TempFolder folder_;
    MinisignKey key_{folder_ / "a"};
    MinisignKey other_key_{folder_ / "b"};
    std::filesystem::path package_ = folder_ / "murmel-1.2.3.tar.gz";
};

// The version, platform and file fields repeat kRelease; changing one of the two alone makes the
// accepting tests fail.
constexpr char kComment[] =
    "timestamp:1738332309 version:1.2.3 platform:linux-x86_64 file:murmel-1.2.3.tar.gz";

TEST_F(MinisignVerify, AcceptsAPrehashedSignatureOfTheRelease) {
    auto verified = verify(key_.sign(package_, kComment));
    EXPECT_TRUE(verified) << verified.error().message;
    // Fields may come in any order and be separated by tabs, as minisign's default comment is.
    auto tabbed = verify(key_.sign(
        package_, "file:murmel-1.2.3.tar.gz\ttimestamp:1\tplatform:linux-x86_64\tversion:1.2.3"));
    EXPECT_TRUE(tabbed) << tabbed.error().message;
}

TEST_F(MinisignVerify, RefusesWithTheReason) {
    struct Case {
        std::string name;
        // A callable, so signing happens inside the loop and a case can edit the finished file
        // before it is verified.
        std::function<std::string()> signature_file;
        SignedRelease expected;
        std::string reason;
    };
    // A doubled version gives the same "names no version" as a missing one, so neither value wins,
    // even though the first one matches the release.
    const std::vector<Case> cases = {
        {"another key", [&] { return other_key_.sign(package_, kComment); }, kRelease,
         "made with key"},
        {"legacy signature", [&] { return key_.sign(package_, kComment, true); }, kRelease,
         "legacy"},
        {"no version in the comment",
         [&] {
             return key_.sign(package_,
                              "timestamp:1 platform:linux-x86_64 file:murmel-1.2.3.tar.gz");
         },
         kRelease, "names no version"},
        {"no platform in the comment",
         [&] { return key_.sign(package_, "timestamp:1 version:1.2.3 file:murmel-1.2.3.tar.gz"); },
         kRelease, "names no platform"},
        {"no file in the comment",
         [&] { return key_.sign(package_, "timestamp:1 version:1.2.3 platform:linux-x86_64"); },
         kRelease, "names no file"},
        {"the old comment without platform",
         [&] { return key_.sign(package_, "timestamp:1 file:murmel-1.2.3.tar.gz version:1.2.3"); },
         kRelease, "names no platform"},
        {"minisign's default comment", [&] { return key_.sign(package_, std::nullopt); }, kRelease,
         "names no version"},
        {"two versions in the comment",
         [&] { return key_.sign(package_, std::string(kComment) + " version:9.9.9"); }, kRelease,
         "names no version"},
        {"another version",
         [&] { return key_.sign(package_, kComment); },
         {"1.2.4", "linux-x86_64", "murmel-1.2.3.tar.gz"},
         "signs version 1.2.3, the manifest offers 1.2.4"},
        {"another platform",
         [&] { return key_.sign(package_, kComment); },
         {"1.2.3", "linux-aarch64", "murmel-1.2.3.tar.gz"},
         "signs platform linux-x86_64, the manifest offers linux-aarch64"},
        {"another file name",
         [&] { return key_.sign(package_, kComment); },
         {"1.2.3", "linux-x86_64", "murmel-1.2.3-full.tar.gz"},
         "signs file murmel-1.2.3.tar.gz, the manifest offers murmel-1.2.3-full.tar.gz"},
        {"a comment edited after signing",
         [&] {
             std::string file = key_.sign(package_, kComment);
             // Both texts are 13 characters long, so only the last version digit changes. The
             // expected release is 1.2.4 as well, which leaves the signature over the comment as
             // the reason to refuse.
             file.replace(file.find("version:1.2.3"), 13, "version:1.2.4");
             return file;
         },
         {"1.2.4", "linux-x86_64", "murmel-1.2.3.tar.gz"},
         "trusted comment does not match"},
        {"truncated signature file",
         [&] {
             const std::string file = key_.sign(package_, kComment);
             return file.substr(0, file.find("trusted comment:"));
         },
         kRelease, "not a complete minisign signature file"},
        {"signature line cut short",
         [&] {
             std::string file = key_.sign(package_, kComment);
             const std::size_t line = file.find('\n') + 1;
             // Keeps the first 20 characters of the second line and its newline, so the file still
             // has its full number of lines and the refusal comes from the content of this one.
             return file.erase(line + 20, file.find('\n', line) - line - 20);
         },
         kRelease, "bad signature line"},
    };
    for (const Case& c : cases) {
        auto verified = verify(c.signature_file(), c.expected);
        ASSERT_FALSE(verified) << c.name;
        EXPECT_NE(verified.error().message.find(c.reason), std::string::npos)
            << c.name << " -> " << verified.error().message;
    }
}

// Signing comes before the rewrite. The new content has the same length and differs in its last
// letter alone, so a check of the size or of the beginning would miss it.
TEST_F(MinisignVerify, RefusesATamperedPackage) {
    const std::string signature = key_.sign(package_, kComment);
    fixtures::write_file(package_, std::string(100000, 'x') + "murmeL");
    auto verified = verify(signature);
    ASSERT_FALSE(verified);
    EXPECT_NE(verified.error().message.find("does not match its signature"), std::string::npos)
        << verified.error().message;
}

TEST(MinisignKeys, RefusesMalformedPublicKeys) {
    const std::string good_line = "RWSPpUo4wYbM7eiXM/3R3xv1lMH3VWMnHMQ7VsjxTKo/9BgfarskKDHy";
    // Shows that the unmodified line parses, so the refusals below come from the damage done to
    // it.
    ASSERT_TRUE(parse_public_key("untrusted comment: k\n" + good_line + "\n"));
    for (const std::string& bad : std::vector<std::string>{
             "", "untrusted comment: k\n",
             "untrusted comment: k\n" + good_line.substr(0, 40) + "\n",
             "no comment\n" + good_line + "\n", "untrusted comment: k\n" + good_line + "!!\n"}) {
        EXPECT_FALSE(parse_public_key(bad)) << bad;
    }
    // decode_public_key expects the key file wrapped in base64, where parse_public_key takes the
    // plain text.
    EXPECT_FALSE(decode_public_key(""));
    EXPECT_FALSE(decode_public_key("not base64 at all"));
}

TEST(MinisignKeys, CommentField) {
    EXPECT_EQ(comment_field("timestamp:1 file:a version:1.2.3", "version"), "1.2.3");
    EXPECT_EQ(comment_field("version:2.0.0-rc.1\tfile:a", "version"), "2.0.0-rc.1");
    // Here "version:" sits inside the value of file, and a name counts only at the start of a
    // field. The next check shows that it must also match in full: "platforms" is not "platform".
    EXPECT_EQ(comment_field("timestamp:1 file:version:1.2.3", "version"), std::nullopt);
    EXPECT_EQ(comment_field("platform:linux-x86_64 platforms:x", "platform"), "linux-x86_64");
    EXPECT_EQ(comment_field("", "file"), std::nullopt);
}

// Checked from the manifest alone, before any download.
TEST_F(MinisignVerify, ChecksTheTrustedCommentWithoutThePackage) {
    auto key = decode_public_key(key_.public_key_base64());
    auto signature = decode_signature(base64(key_.sign(package_, kComment)));
    ASSERT_TRUE(key && signature);
    EXPECT_TRUE(verify_release_comment(*key, *signature, kRelease));
    EXPECT_FALSE(verify_release_comment(*key, *signature, {"1.2.3", "linux-x86_64", "other"}));
    // The three compared fields still match the release; the addition alone breaks the signature
    // over the comment.
    signature->trusted_comment += " extra:1";
    EXPECT_FALSE(verify_release_comment(*key, *signature, kRelease));
}

}  // namespace
}  // namespace deskview::updater
