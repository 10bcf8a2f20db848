// Installing a release package: a .tar.gz holding one top-level folder with the application
// tree (the folder that contains the executable), e.g. murmel-1.2.3/murmel.
//
// The tree is unpacked into a staging folder beside the installed one, checked, synced to disk
// and swapped in with one atomic exchange of the two folders, so at every moment the
// application folder holds either the complete old tree or the complete new one. Entries that
// could land outside the staging folder are refused: absolute paths, "..", hard links,
// symlinks that leave their tree (a symlink may climb with leading ".." only as far as its own
// folder's depth, then only descend), entries below a symlink, and anything but files,
// folders and symlinks.
//
// Only a tree that a release package installed is ever replaced: every release tree carries a
// file list at its root (kReleaseFilesName) naming each of its files and symlinks, and the
// installer refuses a folder without a valid list. Whatever the list does not name is the
// user's: it is carried into the new tree as a hard link before the swap, so no file the
// installer did not put there is ever removed, also when an install is interrupted.
#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "../result.hpp"

namespace deskview::updater {

enum class InstallStep {
    StagingCreated,  // the empty staging folder exists
    EntryWritten,    // one more entry of the archive is on disk in the staging folder
    Unpacked,        // the new tree is complete and synced, not yet swapped in
    Swapped,         // the new tree is in place; the old one is about to be removed
};

// The file list: the header line, then one relative path per line ("murmel", "lib/x.so"),
// without "." or ".." components, sorted or not, each once; folders are implied.
inline constexpr std::string_view kReleaseFilesName = ".release-files";
inline constexpr std::string_view kReleaseFilesHeader = "deskview release files 1";

// The paths the file list of tree names, or why the list is missing or invalid.
Result<std::set<std::string>> read_release_files(const std::filesystem::path& tree);

struct InstallTarget {
    std::filesystem::path app_dir;  // the installed tree, replaced as a whole
    std::string executable;         // file name that must be an executable file in the new tree
};

// Whether target.app_dir may be replaced: it holds a valid file list that names the
// executable. The error says why not.
Result<void> check_install_target(const InstallTarget& target);

// Installs the package open at archive_fd (read from its start). The package's tree must carry
// a file list naming exactly its files and symlinks. observer (optional) is told of every step
// as it is reached. Installs into one folder are serialised by a lock on the folder that holds
// it; leftovers of an interrupted install there are removed first.
Result<void> install_package(int archive_fd, const InstallTarget& target,
                             const std::function<void(InstallStep)>& observer = {});

}  // namespace deskview::updater
