/*
 * Runs real installs of small generated packages over an application tree in a temporary folder
 * and checks what is left on disk. The fixture lays down an old version with its file list; a test
 * builds an archive with package, passes it to install, then looks at the program's output, the
 * files and the names beside the application folder. The refusal tests run their cases against one
 * tree, so each case depends on the previous one having left it intact. The interruption and
 * full-disk tests install in a forked child, because it is killed or has its limits lowered there.
 */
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

// A literal copy of kReleaseFilesHeader with its newline. A change of the format has to be made
// here too, or the fixture's installed tree is refused.
constexpr char kListHeader[] = "deskview release files 1\n";

// The file list a release tree carries, naming the given paths.
std::string release_files(const std::vector<std::string>& paths) {
    std::string text = kListHeader;
    for (const std::string& path : paths) text += path + "\n";
    return text;
}

// An installed application tree, <tmp>/apps/murmel/, whose executable prints "old", as a
// release package installed it (with its file list).
class PackageInstall : public ::testing::Test {
  protected:
    // The list names the two files but not itself. The executable bit matters because
    // run_installed starts the script by its path.
    void SetUp() override {
        fs::create_directories(app_dir_ / "share");
        fixtures::write_file(app_dir_ / "murmel", "#!/bin/sh\necho old\n");
        fs::permissions(app_dir_ / "murmel", fs::perms(0755));
        fixtures::write_file(app_dir_ / "share" / "old.txt", "old data");
        fixtures::write_file(app_dir_ / ".release-files",
                             release_files({"murmel", "share/old.txt"}));
        // The killed child must work on this fixture's folder: fork, do not re-execute.
        GTEST_FLAG_SET(death_test_style, "fast");
    }

    // A package of entries; unless told otherwise (or empty) it ends with the file list of
    // its files and symlinks, as the release script writes it.
    fs::path package(std::vector<TarEntry> entries, bool with_list = true) {
        if (with_list && !entries.empty()) {
            const std::string top = entries.front().path.substr(0, entries.front().path.find('/'));
            std::vector<std::string> named;
            for (const TarEntry& entry : entries) {
                // Folders and paths outside the top folder are left out; hard links and fifos are
                // named as well. The prefix is cut off, so "murmel-2.0.0/lib/x" is listed as
                // "lib/x".
                if (entry.kind != TarEntry::Kind::Folder && entry.path.rfind(top + "/", 0) == 0)
                    named.push_back(entry.path.substr(top.size() + 1));
            }
            // Added after the loop, so the list does not name itself and the vector does not grow
            // while it is being walked.
            entries.push_back(file(top + "/.release-files", release_files(named)));
        }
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

    // The path is quoted for the command line. A run that gives no result becomes "(failed)",
    // which then shows up as an ordinary mismatch in the caller.
    std::string run_installed() const {
        return fixtures::run("'" + (app_dir_ / "murmel").string() + "'").value_or("(failed)");
    }

    // Only the application folder is left beside it: no staging folder, no half tree.
    std::vector<std::string> apps_folder() const {
        std::vector<std::string> names;
        // Hidden names are included, since the iterator skips only "." and "..", so a leftover
        // staging folder shows whatever it is called. The order is unspecified, which does not
        // matter for a list expected to hold one name.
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

// The link lib/current leads down to lib/data/sounds.bin. The link lib/data/up sits two folders
// deep and climbs exactly two levels, the furthest a link there may go, to reach murmel at the
// root.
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
    // The link cases count levels from the link's own folder: murmel-2.0.0/a/l may climb once, so
    // "../../x" is one too many, and "a/../.." goes up again after going down. In the duplicate
    // case the second murmel must not overwrite the first. The empty archive gets no file list
    // from package.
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
         {script("murmel-2.0.0/murmel", "new"), file("murmel-2.0.0/share/x", "x"),
          file("murmel-2.0.0/murmel", "x")},
         "cannot create murmel"},
        {"empty archive", {}, "empty"},
    };
    for (const Case& c : cases) {
        auto installed = install(package(c.entries));
        // Stops the test on an accepted package: there is no error to read then, and the old tree
        // that the next cases need is gone.
        ASSERT_FALSE(installed) << c.name;
        EXPECT_NE(installed.error().message.find(c.reason), std::string::npos)
            << c.name << " -> " << installed.error().message;
        expect_old_version_untouched(c.name);
        // symlink_status does not follow links, so a dangling link left at that place would count
        // as existing too.
        EXPECT_FALSE(fs::exists(fs::symlink_status(outside))) << c.name;
    }
}

// A folder is replaced only when a release package installed it: anything else may hold files
// of the user's or of other programs (~/.local/bin, ~/Downloads, a build folder).
TEST_F(PackageInstall, RefusesAFolderNoReleaseInstalledAndTouchesNothing) {
    const fs::path archive = package({script("murmel-2.0.0/murmel", "new")});
    struct Case {
        std::string name;
        std::function<void()> prepare;
        std::string reason;
    };
    const fs::path list = app_dir_ / ".release-files";
    const std::vector<Case> cases = {
        {"no file list", [&] { fs::remove(list); }, "file list is missing"},
        {"a list without its header",
         [&] { fixtures::write_file(list, "murmel\nshare/old.txt\n"); },
         "does not start with its header"},
        {"an empty list", [&] { fixtures::write_file(list, ""); }, "it is empty"},
        {"a list that does not name the executable",
         [&] { fixtures::write_file(list, release_files({"share/old.txt"})); },
         "does not name murmel"},
        {"a list naming a path outside",
         [&] {
             fixtures::write_file(list, release_files({"murmel", "../other-tool"}));
         },
         "names \"../other-tool\""},
        {"a list naming an absolute path",
         [&] {
             fixtures::write_file(list, release_files({"murmel", "/etc/passwd"}));
         },
         "names \"/etc/passwd\""},
        {"a list naming a path twice",
         [&] {
             fixtures::write_file(list, release_files({"murmel", "murmel"}));
         },
         "twice"},
        {"a list that is a symlink",
         [&] {
             // The link leads to a well-formed list that names murmel, so being a link is the only
             // reason left to refuse it.
             fixtures::write_file(folder_ / "elsewhere", release_files({"murmel"}));
             fs::create_symlink(folder_ / "elsewhere", list);
         },
         "cannot be read"},
    };
    for (const Case& c : cases) {
        // Clears the previous case's list. Without this, create_symlink in the last case would
        // throw because the name is taken. Removing a missing file is no error, so the first case
        // may repeat it.
        fs::remove(list);
        fixtures::write_file(app_dir_ / "other-tool", "another program");
        c.prepare();
        // The check refuses on its own too, so a caller can learn this without having a package.
        EXPECT_FALSE(check_install_target({app_dir_, "murmel"})) << c.name;
        auto installed = install(archive);
        ASSERT_FALSE(installed) << c.name;
        EXPECT_NE(installed.error().message.find("not installed from a release package"),
                  std::string::npos)
            << c.name << " -> " << installed.error().message;
        EXPECT_NE(installed.error().message.find(c.reason), std::string::npos)
            << c.name << " -> " << installed.error().message;
        expect_old_version_untouched(c.name);
        EXPECT_EQ(fixtures::read_file(app_dir_ / "other-tool"), "another program") << c.name;
    }
}

TEST_F(PackageInstall, RefusesAPackageWhoseListDoesNotMatchIt) {
    struct Case {
        std::string name;
        std::vector<TarEntry> entries;
        std::string reason;
    };
    // These entries bring their own lists, hence the call of package without one. A mismatch is
    // refused in both directions: a file that is not listed, and a listed name that the package
    // lacks. In the link case the target is a well-formed list, yet a link under the list's name
    // is not accepted.
    const std::vector<Case> cases = {
        {"no file list", {script("murmel-2.0.0/murmel", "new")}, "file list is missing"},
        {"a file the list does not name",
         {script("murmel-2.0.0/murmel", "new"), file("murmel-2.0.0/extra", "x"),
          file("murmel-2.0.0/.release-files", release_files({"murmel"}))},
         "does not name extra"},
        {"a name the package does not hold",
         {script("murmel-2.0.0/murmel", "new"),
          file("murmel-2.0.0/.release-files", release_files({"murmel", "lib/gone.so"}))},
         "names lib/gone.so, which it does not hold"},
        {"a list that is a symlink",
         {script("murmel-2.0.0/murmel", "new"),
          file("murmel-2.0.0/list", release_files({"murmel"})),
          fixtures::symlink("murmel-2.0.0/.release-files", "list")},
         "cannot be read"},
    };
    for (const Case& c : cases) {
        auto installed = install(package(c.entries, false));
        ASSERT_FALSE(installed) << c.name;
        EXPECT_NE(installed.error().message.find(c.reason), std::string::npos)
            << c.name << " -> " << installed.error().message;
        expect_old_version_untouched(c.name);
    }
}

// Whatever the installed list does not name is the user's and moves into the new tree; what it
// names goes with the old version.
TEST_F(PackageInstall, KeepsEveryFileTheReleaseDidNotInstall) {
    // None of the paths created here is in the installed list, which holds murmel and
    // share/old.txt. The file mine.txt shares a folder with a release file, so keeping has to work
    // per file and not per folder.
    fixtures::write_file(app_dir_ / "notes.txt", "my notes");
    fixtures::write_file(app_dir_ / "share" / "mine.txt", "mine, beside a release file");
    fs::create_directories(app_dir_ / "mine" / "deep");
    fixtures::write_file(app_dir_ / "mine" / "deep" / "x", "deep");
    fs::create_directories(app_dir_ / "empty");
    // A restrictive mode, so that the check below can tell a kept folder from one created with
    // ordinary permissions.
    fs::permissions(app_dir_ / "empty", fs::perms(0700));
    fs::create_symlink("notes.txt", app_dir_ / "link-to-notes");
    // The release brings a file into mine/deep, a folder the user already has, so the two contents
    // have to be merged.
    auto installed = install(package({script("murmel-2.0.0/murmel", "new"),
                                      file("murmel-2.0.0/mine/deep/new.txt", "from the release")}));
    ASSERT_TRUE(installed) << installed.error().message;
    EXPECT_EQ(run_installed(), "new\n");
    EXPECT_FALSE(fs::exists(app_dir_ / "share" / "old.txt"));
    EXPECT_EQ(fixtures::read_file(app_dir_ / "notes.txt"), "my notes");
    EXPECT_EQ(fixtures::read_file(app_dir_ / "share" / "mine.txt"), "mine, beside a release file");
    EXPECT_EQ(fixtures::read_file(app_dir_ / "mine" / "deep" / "x"), "deep");
    EXPECT_EQ(fixtures::read_file(app_dir_ / "mine" / "deep" / "new.txt"), "from the release");
    EXPECT_TRUE(fs::is_directory(app_dir_ / "empty"));
    EXPECT_EQ(fs::status(app_dir_ / "empty").permissions(), fs::perms(0700));
    EXPECT_EQ(fs::read_symlink(app_dir_ / "link-to-notes"), "notes.txt");
    EXPECT_EQ(apps_folder(), std::vector<std::string>{"murmel"});
    // The new list names only the release's files, so the next update keeps the user's again.
    auto listed = read_release_files(app_dir_);
    ASSERT_TRUE(listed) << listed.error().message;
    EXPECT_EQ(*listed, (std::set<std::string>{"murmel", "mine/deep/new.txt"}));
    // The third version no longer ships mine/deep/new.txt. The second one's list names it, so it
    // goes, while x beside it was never listed and stays.
    ASSERT_TRUE(install(package({script("murmel-3.0.0/murmel", "newer")})));
    EXPECT_EQ(fixtures::read_file(app_dir_ / "notes.txt"), "my notes");
    EXPECT_EQ(fixtures::read_file(app_dir_ / "mine" / "deep" / "x"), "deep");
    EXPECT_FALSE(fs::exists(app_dir_ / "mine" / "deep" / "new.txt"));
}

// The installed list does not hold notes.txt, so it counts as the user's, and the new release
// ships the same name. Neither copy may win: the install is refused and the old version stays in
// place.
TEST_F(PackageInstall, RefusesWhenAUserFileIsInTheWayOfTheNewVersion) {
    fixtures::write_file(app_dir_ / "notes.txt", "my notes");
    auto installed = install(
        package({script("murmel-2.0.0/murmel", "new"), file("murmel-2.0.0/notes.txt", "theirs")}));
    ASSERT_FALSE(installed);
    EXPECT_NE(installed.error().message.find("cannot keep the file notes.txt"), std::string::npos)
        << installed.error().message;
    expect_old_version_untouched("user file in the way");
    EXPECT_EQ(fixtures::read_file(app_dir_ / "notes.txt"), "my notes");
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
    fixtures::write_file(app_dir_ / "notes.txt", "my notes");
    // Swapped has to stay last: from then on the new version is installed and the "old"
    // expectations would fail. The children work on one folder, so from the second case on an
    // install also starts with the remains of the killed one before it.
    for (const Case& c : std::vector<Case>{{InstallStep::StagingCreated, "old\n"},
                                           {InstallStep::EntryWritten, "old\n"},
                                           {InstallStep::Unpacked, "old\n"},
                                           {InstallStep::Swapped, "new\n"}}) {
        // Forks a child for the install; the parent then looks at the folder they share. Reaching
        // _Exit(0) means that the step was never reported, which fails the check for SIGKILL.
        EXPECT_EXIT(
            {
                (void)install(archive, [&c](InstallStep step) {
                    // SIGKILL cannot be caught, so no destructor or cleanup runs in the child. For
                    // EntryWritten this happens at the first entry reported, with the rest of the
                    // archive still to come.
                    if (step == c.killed_at) ::raise(SIGKILL);
                });
                std::_Exit(0);
            },
            ::testing::KilledBySignal(SIGKILL), "");
        EXPECT_EQ(run_installed(), c.runs) << static_cast<int>(c.killed_at);
        EXPECT_EQ(fixtures::read_file(app_dir_ / "notes.txt"), "my notes")
            << static_cast<int>(c.killed_at);
    }
    // The next install clears what the killed ones left and goes through.
    auto installed = install(archive);
    ASSERT_TRUE(installed) << installed.error().message;
    EXPECT_EQ(fixtures::read_file(app_dir_ / "notes.txt"), "my notes");
    EXPECT_EQ(run_installed(), "new\n");
    EXPECT_EQ(fixtures::read_file(app_dir_ / "share" / "new.txt"), "new data");
    EXPECT_EQ(apps_folder(), std::vector<std::string>{"murmel"});
}

// Lowers the limit for the calling process. By default SIGXFSZ would end that process at a write
// past the limit; with the signal ignored, the write fails with an error the installer can report.
void limit_file_size(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    // Sets the soft and the hard limit alike. An unprivileged process cannot raise the hard one
    // again, so this belongs in a child that exits afterwards.
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// The file big.bin holds 1048576 bytes against a limit of 65536, so writing it fails, while the
// short script before it fits. The child exits with 3 for a refusal naming big.bin and with 4
// otherwise, so an unexpected success fails the test as well.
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
    // Runs in the parent, where the limit was never set, and also shows that the failed install
    // left no staging folder behind.
    expect_old_version_untouched("full disk");
}

}  // namespace
}  // namespace deskview::updater
