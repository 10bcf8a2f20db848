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
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "../result.hpp"

namespace deskview::updater {

enum class InstallStep {
    StagingCreated,  // the empty staging folder exists
    EntryWritten,    // one more entry of the archive is on disk in the staging folder
    Unpacked,        // the new tree is complete and synced, not yet swapped in
    Swapped,         // the new tree is in place; the old one is about to be removed
};

struct InstallTarget {
    std::filesystem::path app_dir;  // the installed tree, replaced as a whole
    std::string executable;         // file name that must be an executable file in the new tree
};

// Installs the package open at archive_fd (read from its start). observer (optional) is told
// of every step as it is reached. Installs into one folder are serialised by a lock on the
// folder that holds it; leftovers of an interrupted install there are removed first.
Result<void> install_package(int archive_fd, const InstallTarget& target,
                             const std::function<void(InstallStep)>& observer = {});

}  // namespace deskview::updater
