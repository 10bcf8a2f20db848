// The release script's output is what the updater accepts: its manifest parses, its signature
// verifies against the release key and its package installs.
#include <fcntl.h>
#include <gtest/gtest.h>

#include "../../framework/core/tests/test_support.hpp"
#include "../../framework/core/updater/manifest.hpp"
#include "../../framework/core/updater/minisign.hpp"
#include "../../framework/core/updater/package_install.hpp"
#include "../../framework/core/updater/tests/updater_fixtures.hpp"
#include "unique_fd.hpp"

namespace murmel {
namespace {

namespace fs = std::filesystem;
namespace fixtures = deskview::updater::fixtures;
namespace updater = deskview::updater;

// Runs the script on a small build folder, then takes its output through the updater's own steps
// in order: parse the manifest, verify the package, install it over an older copy and run the
// result.
TEST(ReleaseScript, ProducesAReleaseTheUpdaterInstalls) {
    deskview::test_support::TempFolder folder;
    const fixtures::MinisignKey key(folder / "key");
    ASSERT_TRUE(key.ok());
    fs::create_directories(folder / "build");
    // The program is a shell script that prints its version, so running the installed file at the
    // end tells which of the two is in place.
    fixtures::write_file(folder / "build" / "murmel", "#!/bin/sh\necho 2.1.0-rc.1\n");
    fs::permissions(folder / "build" / "murmel", fs::perms(0755));
    const fs::path app_dir = folder / "apps" / "murmel-0.4.5";
    fs::create_directories(app_dir);
    fixtures::write_file(app_dir / "murmel", "#!/bin/sh\necho 0.4.5\n");
    fs::permissions(app_dir / "murmel", fs::perms(0755));
    // The list names murmel alone. notes.txt is in the folder but not on the list, which is how
    // the installer can tell the user's file from the release's.
    fixtures::write_file(app_dir / ".release-files", "deskview release files 1\nmurmel\n");
    fixtures::write_file(app_dir / "notes.txt", "the user's");

    const std::string script = std::string(MURMEL_SOURCE_DIR) + "/tools/release/make-release.sh";
    // The version is passed as v2.1.0-rc.1, while the manifest, the package name and the URL are
    // expected without the leading v. The base URL already ends in a slash, and the expected
    // address has just that one.
    ASSERT_TRUE(fixtures::run("'" + script + "' --build-dir '" + (folder / "build").string() +
                              "' --secret-key '" + (folder / "key" / "key.sec").string() +
                              "' --public-key '" + (folder / "key" / "key.pub").string() +
                              "' --base-url https://releases.example.com/murmel/ --out '" +
                              (folder / "dist").string() +
                              "' --version v2.1.0-rc.1 --notes 'Quieter rain' >/dev/null"));

    auto release = updater::parse_manifest(fixtures::read_file(folder / "dist" / "update.json"),
                                           "linux-x86_64");
    ASSERT_TRUE(release) << release.error().message;
    EXPECT_EQ(release->version, "2.1.0-rc.1");
    EXPECT_EQ(release->notes, "Quieter rain");
    EXPECT_EQ(release->url,
              "https://releases.example.com/murmel/murmel-2.1.0-rc.1-linux-x86_64.tar.gz");
    // The date is optional, so its presence is tested before it is dereferenced.
    ASSERT_TRUE(release->pub_date && updater::is_rfc3339(*release->pub_date));

    auto public_key = updater::decode_public_key(key.public_key_base64());
    // The signature comes from the manifest itself, so this also proves that the script put the
    // right one there.
    auto signature = updater::decode_signature(release->signature);
    ASSERT_TRUE(public_key && signature);
    const fs::path package = folder / "dist" / "murmel-2.1.0-rc.1-linux-x86_64.tar.gz";
    // One descriptor serves both verification and installation, so the bytes installed come from
    // the very file that was verified, even if the path were to point elsewhere in between.
    deskview::UniqueFd fd(::open(package.c_str(), O_RDONLY | O_CLOEXEC));
    auto verified = updater::verify_package(
        *public_key, *signature, fd.get(),
        {release->version, "linux-x86_64", "murmel-2.1.0-rc.1-linux-x86_64.tar.gz"});
    ASSERT_TRUE(verified) << verified.error().message;
    auto installed = updater::install_package(fd.get(), {app_dir, "murmel"});
    ASSERT_TRUE(installed) << installed.error().message;
    EXPECT_EQ(fixtures::run("'" + (app_dir / "murmel").string() + "'"), "2.1.0-rc.1\n");
    // The new tree names its files for the next update; the user's file stays.
    auto listed = updater::read_release_files(app_dir);
    ASSERT_TRUE(listed) << listed.error().message;
    EXPECT_EQ(*listed, std::set<std::string>{"murmel"});
    EXPECT_EQ(fixtures::read_file(app_dir / "notes.txt"), "the user's");
}

// The build folder's CMakeCache.txt records 0.4.5 while 2.0.0 is asked for, so the script has to
// end with a failure.
TEST(ReleaseScript, RefusesAVersionOtherThanTheBuilt) {
    deskview::test_support::TempFolder folder;
    const fixtures::MinisignKey key(folder / "key");
    fs::create_directories(folder / "build");
    fixtures::write_file(folder / "build" / "murmel", "#!/bin/sh\n");
    fs::permissions(folder / "build" / "murmel", fs::perms(0755));
    fixtures::write_file(folder / "build" / "CMakeCache.txt", "MURMEL_VERSION:STRING=0.4.5\n");
    const std::string script = std::string(MURMEL_SOURCE_DIR) + "/tools/release/make-release.sh";
    EXPECT_FALSE(fixtures::run("'" + script + "' --build-dir '" + (folder / "build").string() +
                               "' --secret-key '" + (folder / "key" / "key.sec").string() +
                               "' --base-url https://e.com --out '" + (folder / "dist").string() +
                               "' --version 2.0.0 2>/dev/null"));
    // A refusal must also leave no manifest behind, since one would announce a release that was
    // not built.
    EXPECT_FALSE(fs::exists(folder / "dist" / "update.json"));
}

}  // namespace
}  // namespace murmel
