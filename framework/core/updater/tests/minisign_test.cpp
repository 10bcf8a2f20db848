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

    Result<void> verify(const std::string& signature_file, const std::string& version = "1.2.3") {
        auto key = decode_public_key(key_.public_key_base64());
        if (!key) return key.error();
        auto signature = decode_signature(base64(signature_file));
        if (!signature) return signature.error();
        UniqueFd fd(::open(package_.c_str(), O_RDONLY | O_CLOEXEC));
        return verify_package(*key, *signature, fd.get(), version);
    }

    test_support::TempFolder folder_;
    MinisignKey key_{folder_ / "a"};
    MinisignKey other_key_{folder_ / "b"};
    std::filesystem::path package_ = folder_ / "murmel-1.2.3.tar.gz";
};

constexpr char kComment[] = "timestamp:1738332309 file:murmel-1.2.3.tar.gz version:1.2.3";

TEST_F(MinisignVerify, AcceptsAPrehashedSignatureOfTheVersion) {
    auto verified = verify(key_.sign(package_, kComment));
    EXPECT_TRUE(verified) << verified.error().message;
    // Fields may also be separated by tabs, as minisign's default comment is.
    auto tabbed = verify(key_.sign(package_, "timestamp:1\tversion:1.2.3\tfile:x"));
    EXPECT_TRUE(tabbed) << tabbed.error().message;
}

TEST_F(MinisignVerify, RefusesWithTheReason) {
    struct Case {
        std::string name;
        std::function<std::string()> signature_file;
        std::string version;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"another key", [&] { return other_key_.sign(package_, kComment); }, "1.2.3",
         "made with key"},
        {"legacy signature", [&] { return key_.sign(package_, kComment, true); }, "1.2.3",
         "legacy"},
        {"no version in the comment",
         [&] { return key_.sign(package_, "timestamp:1 file:murmel-1.2.3.tar.gz"); }, "1.2.3",
         "names no version"},
        {"minisign's default comment", [&] { return key_.sign(package_, std::nullopt); }, "1.2.3",
         "names no version"},
        {"two versions in the comment",
         [&] { return key_.sign(package_, "version:1.2.3 version:9.9.9"); }, "1.2.3",
         "names no version"},
        {"another version", [&] { return key_.sign(package_, kComment); }, "1.2.4",
         "signs version 1.2.3, the manifest offers 1.2.4"},
        {"a comment edited after signing",
         [&] {
             std::string file = key_.sign(package_, kComment);
             file.replace(file.find("version:1.2.3"), 13, "version:1.2.4");
             return file;
         },
         "1.2.4", "trusted comment does not match"},
        {"truncated signature file",
         [&] {
             const std::string file = key_.sign(package_, kComment);
             return file.substr(0, file.find("trusted comment:"));
         },
         "1.2.3", "not a complete minisign signature file"},
        {"signature line cut short",
         [&] {
             std::string file = key_.sign(package_, kComment);
             const std::size_t line = file.find('\n') + 1;
             return file.erase(line + 20, file.find('\n', line) - line - 20);
         },
         "1.2.3", "bad signature line"},
    };
    for (const Case& c : cases) {
        auto verified = verify(c.signature_file(), c.version);
        ASSERT_FALSE(verified) << c.name;
        EXPECT_NE(verified.error().message.find(c.reason), std::string::npos)
            << c.name << " -> " << verified.error().message;
    }
}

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
    ASSERT_TRUE(parse_public_key("untrusted comment: k\n" + good_line + "\n"));
    for (const std::string& bad : std::vector<std::string>{
             "", "untrusted comment: k\n",
             "untrusted comment: k\n" + good_line.substr(0, 40) + "\n",
             "no comment\n" + good_line + "\n", "untrusted comment: k\n" + good_line + "!!\n"}) {
        EXPECT_FALSE(parse_public_key(bad)) << bad;
    }
    EXPECT_FALSE(decode_public_key(""));
    EXPECT_FALSE(decode_public_key("not base64 at all"));
}

TEST(MinisignKeys, SignedVersionField) {
    EXPECT_EQ(signed_version("timestamp:1 file:a version:1.2.3"), "1.2.3");
    EXPECT_EQ(signed_version("version:2.0.0-rc.1\tfile:a"), "2.0.0-rc.1");
    EXPECT_EQ(signed_version("timestamp:1 file:version:1.2.3"), std::nullopt);
    EXPECT_EQ(signed_version(""), std::nullopt);
}

}  // namespace
}  // namespace deskview::updater
