#include "../package_install.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "../../tests/test_support.hpp"
#include "../../unique_fd.hpp"
#include "updater_fixtures.hpp"

namespace deskview::updater {
namespace {

namespace fs = std::filesystem;
using fixtures::file;
using fixtures::folder;
using fixtures::script;
using fixtures::TarEntry;

// An installed application tree, <tmp>/apps/murmel/, whose executable prints "old".
class PackageInstall : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(app_dir_ / "share");
        fixtures::write_file(app_dir_ / "murmel", "#!/bin/sh\necho old\n");
        fs::permissions(app_dir_ / "murmel", fs::perms(0755));
        fixtures::write_file(app_dir_ / "share" / "old.txt", "old data");
        // The killed child must work on this fixture's folder: fork, do not re-execute.
        GTEST_FLAG_SET(death_test_style, "fast");
    }

    fs::path package(const std::vector<TarEntry>& entries) {
        fs::path path = folder_ / ("package-" + std::to_string(++packages_) + ".tar.gz");
        fixtures::write_tar_gz(path, entries);
        return path;
    }

    Result<void> install(const fs::path& archive,
                         const std::function<void(InstallStep)>& observer = {}) {
        UniqueFd fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd) return make_error("cannot open the test package");
        return install_package(fd.get(), {app_dir_, "murmel"}, observer);
    }

    std::string run_installed() const {
        return fixtures::run("'" + (app_dir_ / "murmel").string() + "'").value_or("(failed)");
    }

    // Only the application folder is left beside it: no staging folder, no half tree.
    std::vector<std::string> apps_folder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_ / "apps"))
            names.push_back(entry.path().filename().string());
        return names;
    }

    void expect_old_version_untouched(const std::string& context) const {
        EXPECT_EQ(run_installed(), "old\n") << context;
        EXPECT_EQ(fixtures::read_file(app_dir_ / "share" / "old.txt"), "old data") << context;
        EXPECT_EQ(apps_folder(), std::vector<std::string>{"murmel"}) << context;
    }

    test_support::TempFolder folder_;
    fs::path app_dir_ = folder_ / "apps" / "murmel";
    int packages_ = 0;
};

TEST_F(PackageInstall, ReplacesTheWholeTree) {
    auto installed = install(package({
        folder("murmel-2.0.0/"),
        script("murmel-2.0.0/murmel", "new"),
        file("murmel-2.0.0/lib/data/sounds.bin", std::string(300000, 's')),
        fixtures::symlink("murmel-2.0.0/lib/current", "data/sounds.bin"),
        fixtures::symlink("murmel-2.0.0/lib/data/up", "../../murmel"),
    }));
    ASSERT_TRUE(installed) << installed.error().message;
    EXPECT_EQ(run_installed(), "new\n");
    EXPECT_FALSE(fs::exists(app_dir_ / "share"));  // nothing of the old tree remains
    EXPECT_EQ(fixtures::read_file(app_dir_ / "lib" / "current").size(), 300000u);
    EXPECT_EQ(fs::canonical(app_dir_ / "lib" / "data" / "up"), fs::canonical(app_dir_ / "murmel"));
    EXPECT_EQ(apps_folder(), std::vector<std::string>{"murmel"});
}

TEST_F(PackageInstall, RefusesEntriesThatCouldLandOutsideAndKeepsTheOldVersion) {
    const fs::path outside = folder_ / "escaped";
    struct Case {
        std::string name;
        std::vector<TarEntry> entries;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"absolute path",
         {script("murmel-2.0.0/murmel", "new"), file(outside.string(), "x")},
         "absolute path"},
        {"dot-dot",
         {script("murmel-2.0.0/murmel", "new"), file("murmel-2.0.0/../../../escaped", "x")},
         "\"..\""},
        {"dot-dot at the top", {file("../escaped", "x")}, "\"..\""},
        {"hard link",
         {script("murmel-2.0.0/murmel", "new"),
          {"murmel-2.0.0/h", TarEntry::Kind::Hardlink, "", "murmel-2.0.0/murmel", 0644}},
         "hard link"},
        {"absolute symlink",
         {script("murmel-2.0.0/murmel", "new"),
          fixtures::symlink("murmel-2.0.0/l", outside.string())},
         "pointing out"},
        {"symlink climbing out",
         {script("murmel-2.0.0/murmel", "new"), fixtures::symlink("murmel-2.0.0/a/l", "../../x")},
         "pointing out"},
        {"symlink climbing after descending",
         {script("murmel-2.0.0/murmel", "new"), fixtures::symlink("murmel-2.0.0/l", "a/../..")},
         "pointing out"},
        // a/l resolves to the root; a/l/m would sit beside it and climb out with "..".
        {"entry below a symlink",
         {script("murmel-2.0.0/murmel", "new"), fixtures::symlink("murmel-2.0.0/a/l", ".."),
          fixtures::symlink("murmel-2.0.0/a/l/m", "..")},
         "refused path through l"},
        {"file below a symlink",
         {script("murmel-2.0.0/murmel", "new"), fixtures::symlink("murmel-2.0.0/a/l", ".."),
          file("murmel-2.0.0/a/l/x", "x")},
         "refused path through l"},
        {"device or fifo",
         {script("murmel-2.0.0/murmel", "new"),
          {"murmel-2.0.0/p", TarEntry::Kind::Fifo, "", "", 0644}},
         "not a file, folder or symlink"},
        {"two top-level folders",
         {script("murmel-2.0.0/murmel", "new"), file("other/x", "x")},
         "one top-level folder"},
        {"a file at the top", {file("murmel", "x")}, "not a folder"},
        {"no executable", {file("murmel-2.0.0/murmel", "not executable")}, "no executable murmel"},
        {"executable is a folder", {folder("murmel-2.0.0/murmel/")}, "no executable murmel"},
        {"the same file twice",
         {script("murmel-2.0.0/murmel", "new"), file("murmel-2.0.0/murmel", "x")},
         "cannot create murmel"},
        {"empty archive", {}, "empty"},
    };
    for (const Case& c : cases) {
        auto installed = install(package(c.entries));
        ASSERT_FALSE(installed) << c.name;
        EXPECT_NE(installed.error().message.find(c.reason), std::string::npos)
            << c.name << " -> " << installed.error().message;
        expect_old_version_untouched(c.name);
        EXPECT_FALSE(fs::exists(fs::symlink_status(outside))) << c.name;
    }
}

TEST_F(PackageInstall, RefusesWhatIsNotATarGz) {
    const fs::path bogus = folder_ / "bogus.tar.gz";
    fixtures::write_file(bogus, std::string(4096, 'z'));
    EXPECT_FALSE(install(bogus));
    expect_old_version_untouched("not an archive");
}

TEST_F(PackageInstall, AnInterruptedInstallLeavesOneCompleteVersion) {
    const fs::path archive = package(
        {script("murmel-2.0.0/murmel", "new"), file("murmel-2.0.0/share/new.txt", "new data")});
    struct Case {
        InstallStep killed_at;
        std::string runs;
    };
    for (const Case& c : std::vector<Case>{{InstallStep::StagingCreated, "old\n"},
                                           {InstallStep::EntryWritten, "old\n"},
                                           {InstallStep::Unpacked, "old\n"},
                                           {InstallStep::Swapped, "new\n"}}) {
        EXPECT_EXIT(
            {
                (void)install(archive, [&c](InstallStep step) {
                    if (step == c.killed_at) ::raise(SIGKILL);
                });
                std::_Exit(0);
            },
            ::testing::KilledBySignal(SIGKILL), "");
        EXPECT_EQ(run_installed(), c.runs) << static_cast<int>(c.killed_at);
    }
    // The next install clears what the killed ones left and goes through.
    auto installed = install(archive);
    ASSERT_TRUE(installed) << installed.error().message;
    EXPECT_EQ(run_installed(), "new\n");
    EXPECT_EQ(fixtures::read_file(app_dir_ / "share" / "new.txt"), "new data");
    EXPECT_EQ(apps_folder(), std::vector<std::string>{"murmel"});
}

void limit_file_size(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

TEST_F(PackageInstall, AFullDiskWhileUnpackingKeepsTheOldVersion) {
    const fs::path archive = package({script("murmel-2.0.0/murmel", "new"),
                                      file("murmel-2.0.0/big.bin", std::string(1 << 20, 'b'))});
    // A file size limit makes writes fail as a full disk would (EFBIG instead of ENOSPC).
    EXPECT_EXIT(
        {
            limit_file_size(rlim_t{64} * 1024);
            auto installed = install(archive);
            std::_Exit(!installed && installed.error().message.find("cannot write big.bin") !=
                                         std::string::npos
                           ? 3
                           : 4);
        },
        ::testing::ExitedWithCode(3), "");
    expect_old_version_untouched("full disk");
}

}  // namespace
}  // namespace deskview::updater
