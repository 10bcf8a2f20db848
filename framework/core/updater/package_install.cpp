/*
 * Replaces an installed application folder with the contents of a .tar.gz package by one exchange
 * of two folders. install_package requires a valid file list in the installed tree, locks the
 * parent folder, clears leftovers, unpacks into a staging folder beside the target, checks the
 * result, links the user's own files into it, syncs it and swaps. Staging lies in the same parent
 * because the exchange and the hard links need one file system. An error before the swap leaves
 * the installed tree in its place, and StagingFolder then deletes whatever sits at the staging
 * path.
 */
#include "package_install.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "../unique_fd.hpp"

namespace deskview::updater {

namespace {

namespace fs = std::filesystem;

// For an app folder "murmel" the staging folder is ".murmel.staging-" plus six random characters.
// remove_leftovers finds old ones by that prefix.
constexpr std::string_view kStagingInfix = ".staging-";

// Reads errno, so call it straight after the failed system call, before another call can change
// it.
Error system_error(const std::string& what) {
    return make_error(what + ": " + std::strerror(errno));
}

struct ArchiveReadDeleter {
    void operator()(archive* handle) const { archive_read_free(handle); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveReadDeleter>;

// Drops empty and "." parts but keeps ".." for the caller to judge: "./app//bin/" gives "app" and
// "bin". An empty path gives an empty list.
std::vector<std::string> path_components(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(at, end - at);
        if (!part.empty() && part != ".") parts.emplace_back(part);
        at = end + 1;
    }
    return parts;
}

// A symlink in a folder `depth` levels below the tree's root may climb with leading ".." up to
// that root, then only descend. Descending never leaves the tree, also through other symlinks
// that obey the same rule, so the whole tree stays closed.
bool symlink_stays_inside(std::string_view target, std::size_t depth) {
    if (target.empty() || target[0] == '/') return false;
    // For a link in "lib" (depth 1), "../bin/x" climbs once and passes, while "../../x" climbs
    // twice and is refused. "a/../b" is refused as well: "a" could be a symlink, and ".." would
    // then start from somewhere else.
    std::size_t climbed = 0;
    bool descending = false;
    for (const std::string& part : path_components(target)) {
        if (part != "..") {
            descending = true;
        } else if (descending || ++climbed > depth) {
            return false;
        }
    }
    return true;
}

// Undoes path_components, so running both puts a path into plain form. An empty list gives an
// empty string.
std::string joined(const std::vector<std::string>& path) {
    std::string out;
    for (const std::string& part : path) out += (out.empty() ? "" : "/") + part;
    return out;
}

// Opens (creating what is missing, with mode) the folder at path below root. A component that
// is a symlink or a file fails with ELOOP or ENOTDIR, so nothing is written through one.
Result<UniqueFd> open_folder_below(int root, const std::vector<std::string>& path, mode_t mode) {
    // Works on a duplicate, so the caller's root stays open. An empty path returns just that
    // duplicate.
    UniqueFd folder(::dup(root));
    if (!folder) return system_error("cannot open the staging folder");
    for (const std::string& part : path) {
        // EEXIST can mean a folder, a file or a symlink; the openat below tells them apart. An
        // existing folder keeps its own mode.
        if (::mkdirat(folder.get(), part.c_str(), mode) != 0 && errno != EEXIST)
            return system_error("cannot create folder " + part);
        // O_NOFOLLOW guards only the last component of a path, which is why the folders are opened
        // one by one.
        UniqueFd next(
            ::openat(folder.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return system_error("refused path through " + part);
        folder = std::move(next);
    }
    return folder;
}

// Removes a staging folder (after the swap: the old tree) when it goes out of scope.
class StagingFolder {
  public:
    explicit StagingFolder(fs::path path) : path_(std::move(path)) {}
    ~StagingFolder() {
        // A destructor cannot report errors; what stays behind is tried again by the next
        // install's remove_leftovers. remove_all deletes symlinks rather than their targets, and
        // user files hard-linked into the new tree keep their data.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // A copy would delete the folder as soon as the first of the two went out of scope.
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Writes archive entries below one folder, never following a symlink on the way.
class TreeWriter {
  public:
    explicit TreeWriter(UniqueFd root) : root_(std::move(root)) {}

    // path is relative to the tree's root and must not be empty; unpack skips the entry of the top
    // folder itself.
    Result<void> write(archive* reader, archive_entry* entry,
                       const std::vector<std::string>& path) {
        const std::string& name = path.back();
        const std::vector<std::string> parent(path.begin(), path.end() - 1);
        // Drops setuid, setgid, sticky and the write bits of group and others: 0775 and 04755 both
        // become 0755, 0666 becomes 0644.
        const mode_t mode = archive_entry_perm(entry) & 0755;
        switch (archive_entry_filetype(entry)) {
            case AE_IFDIR: {
                // The owner keeps full access, or later entries could not be created inside a
                // folder packed as 0555.
                auto folder = open_folder_below(root_.get(), path, mode | 0700);
                if (!folder) return folder.error();
                return {};
            }
            case AE_IFREG: {
                // The archive need not list a folder before its files; missing parents are created
                // here.
                auto folder = open_folder_below(root_.get(), parent, 0755);
                if (!folder) return folder.error();
                return write_file(reader, entry, folder->get(), name, mode);
            }
            case AE_IFLNK: {
                const char* target = archive_entry_symlink(entry);
                // parent.size() is the depth of the link's folder: 1 for "lib/x", 0 for a link
                // directly in the root.
                if (!target || !symlink_stays_inside(target, parent.size()))
                    return make_error("refused symlink " + joined(path) +
                                      " pointing out of the tree");
                auto folder = open_folder_below(root_.get(), parent, 0755);
                if (!folder) return folder.error();
                if (::symlinkat(target, folder->get(), name.c_str()) != 0)
                    return system_error("cannot create " + joined(path));
                return {};
            }
            default:
                return make_error("refused " + joined(path) + ": not a file, folder or symlink");
        }
    }

  private:
    static Result<void> write_file(archive* reader, archive_entry* entry, int folder,
                                   const std::string& name, mode_t mode) {
        // O_EXCL makes a second entry with the same path fail instead of overwriting the first.
        UniqueFd file(::openat(folder, name.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!file) return system_error("cannot create " + name);
        for (;;) {
            const void* block = nullptr;
            std::size_t size = 0;
            la_int64_t offset = 0;
            // Blocks carry their own offsets, so the holes of a sparse file are skipped and read
            // back as zeros.
            const int status = archive_read_data_block(reader, &block, &size, &offset);
            if (status == ARCHIVE_EOF) break;
            // A warning is fatal here, unlike for headers in unpack, because it could mean damaged
            // file contents.
            if (status != ARCHIVE_OK)
                return make_error("cannot unpack " + name + ": " + archive_error_string(reader));
            const auto* bytes = static_cast<const char*>(block);
            while (size > 0) {
                // pwrite may take fewer bytes than asked, so the loop advances by what was
                // written.
                const ssize_t put = ::pwrite(file.get(), bytes, size, offset);
                if (put < 0 && errno == EINTR) continue;
                if (put < 0) return system_error("cannot write " + name);
                bytes += put;
                size -= static_cast<std::size_t>(put);
                offset += put;
            }
        }
        // A sparse tail has no data blocks.
        if (archive_entry_size_is_set(entry) &&
            ::ftruncate(file.get(), archive_entry_size(entry)) != 0) {
            return system_error("cannot write " + name);
        }
        // The contents must be on disk before the swap makes them the installed version. A failing
        // close counts as a failed write.
        if (::fsync(file.get()) != 0 || !file.close()) return system_error("cannot write " + name);
        return {};
    }

    UniqueFd root_;
};

// Unpacks the package's one top-level folder into staging; the paths of the files and symlinks
// it wrote.
Result<std::set<std::string>> unpack(int archive_fd, const fs::path& staging,
                                     const std::function<void(InstallStep)>& notify) {
    // libarchive reads from the descriptor's current position, which an earlier reader may have
    // moved. A pipe cannot be rewound and fails here.
    if (::lseek(archive_fd, 0, SEEK_SET) != 0) return system_error("cannot read the package");
    ArchiveReader reader(archive_read_new());
    if (!reader) return make_error("cannot set up the unpacker");
    // Only gzip and tar are enabled, so a zip or xz package is not recognised.
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_fd(reader.get(), archive_fd, 1 << 16) != ARCHIVE_OK)
        return make_error(std::string("not a .tar.gz package: ") +
                          archive_error_string(reader.get()));

    UniqueFd root(::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root) return system_error("cannot open the staging folder");
    TreeWriter writer(std::move(root));
    std::set<std::string> written;
    std::optional<std::string> top;
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        // A warning still comes with a usable header, so the entry goes on to the checks below.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return make_error(std::string("bad package: ") + archive_error_string(reader.get()));
        const char* raw = archive_entry_pathname(entry);
        const std::string_view name = raw ? raw : "";
        if (name.empty() || name[0] == '/')
            return make_error("refused entry \"" + std::string(name) + "\": absolute path");
        auto path = path_components(name);
        for (const std::string& part : path) {
            // Compares whole parts, so a name such as "a..b" passes. Paths with ".." are refused
            // rather than resolved.
            if (part == "..")
                return make_error("refused entry \"" + std::string(name) + "\": \"..\"");
        }
        // A hard link names a second path inside the archive, which the checks on the entry's own
        // name do not cover.
        if (archive_entry_hardlink(entry))
            return make_error("refused entry \"" + std::string(name) + "\": hard link");
        // Reached by names such as "./", so an archive with an entry for the current folder is
        // refused.
        if (path.empty()) return make_error("refused an entry without a name");
        // The first entry decides the top folder. Its name is then cut off: "murmel-1.2.3/lib/x"
        // is written as "lib/x".
        if (!top) top = path.front();
        if (path.front() != *top)
            return make_error("refused entry \"" + std::string(name) +
                              "\": the package must hold one top-level folder");
        path.erase(path.begin());
        if (path.empty()) {
            if (archive_entry_filetype(entry) != AE_IFDIR)
                return make_error("refused entry \"" + std::string(name) + "\": not a folder");
            continue;
        }
        if (auto put = writer.write(reader.get(), entry, path); !put) return put.error();
        // Folders stay out of the set because the release file list names only files and symlinks.
        if (archive_entry_filetype(entry) != AE_IFDIR) written.insert(joined(path));
        notify(InstallStep::EntryWritten);
    }
    if (!top) return make_error("the package is empty");
    return written;
}

// Expects the header line, then one path a line. A final line end is fine, but a blank line in
// between is refused, and "\r\n" endings already fail at the header.
Result<std::set<std::string>> parse_release_files(std::string_view text) {
    std::set<std::string> paths;
    bool header = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (header) {
            if (line != kReleaseFilesHeader) return make_error("it does not start with its header");
            header = false;
            continue;
        }
        const std::vector<std::string> parts = path_components(line);
        // The paths are later compared as strings, so just one spelling is allowed: "a//b", "./a"
        // and "a/" differ from their joined form and are refused.
        const bool plain = !line.empty() && line[0] != '/' && joined(parts) == line &&
                           std::find(parts.begin(), parts.end(), "..") == parts.end();
        if (!plain || line == kReleaseFilesName)
            return make_error("it names \"" + std::string(line) + "\"");
        if (!paths.insert(std::string(line)).second)
            return make_error("it names " + std::string(line) + " twice");
    }
    // Still waiting for the header means the text had no line at all.
    if (header) return make_error("it is empty");
    return paths;
}

// The folders that hold the named paths, as relative paths ("lib", "lib/data").
std::set<std::string> folders_of(const std::set<std::string>& paths) {
    std::set<std::string> folders;
    for (const std::string& path : paths) {
        // Cuts at each slash: "lib/data/x" adds "lib" and "lib/data", while "x" adds nothing.
        for (std::size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            folders.insert(path.substr(0, slash));
        }
    }
    return folders;
}

// Gives every entry of the old tree that its file list does not name (the user's files,
// symlinks and folders) a place in the new tree: folders are created with their own mode,
// everything else is hard-linked, so the data stays reachable from whichever tree survives.
Result<void> carry_user_files(const fs::path& old_tree, const std::set<std::string>& released,
                              const fs::path& new_tree) {
    // A folder counts as released when a released file lies below it. One that the old package
    // shipped empty therefore counts as the user's and is carried over.
    const std::set<std::string> released_folders = folders_of(released);
    UniqueFd root(::open(new_tree.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root) return system_error("cannot open the staging folder");
    std::error_code error;
    // The iterator reports a folder before its contents, so a user's folder exists with its own
    // mode before its files are linked. It does not descend into symlinked folders.
    for (fs::recursive_directory_iterator it(old_tree, error), end; !error && it != end;
         it.increment(error)) {
        const std::string relative = it->path().lexically_relative(old_tree).generic_string();
        // Looks at the entry itself, so a symlink to a folder is carried as a symlink.
        const fs::file_status status = it->symlink_status(error);
        if (error) break;
        const bool folder = fs::is_directory(status);
        // With "lib/x" released, "lib" and "lib/x" are skipped while "lib/notes.txt" is kept;
        // skipping "lib" does not stop the walk below it. A released file that the new package
        // lacks is thereby dropped.
        if (folder ? released_folders.count(relative) > 0
                   : released.count(relative) > 0 || relative == kReleaseFilesName) {
            continue;
        }
        std::vector<std::string> path = path_components(relative);
        const std::string name = path.back();
        path.pop_back();
        // Recreates folders that the new package no longer has but a user's file still needs.
        auto parent = open_folder_below(root.get(), path, 0755);
        if (!parent) return make_error("cannot keep " + relative + ": " + parent.error().message);
        if (folder) {
            const auto mode = static_cast<mode_t>(status.permissions()) & 07777;
            struct stat existing {};
            // An existing real folder is fine and keeps the package's mode. A file or symlink
            // under that name stops the install.
            if (::mkdirat(parent->get(), name.c_str(), mode) != 0 &&
                !(errno == EEXIST &&
                  ::fstatat(parent->get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
                  S_ISDIR(existing.st_mode))) {
                return system_error("cannot keep the folder " + relative + " in the new version");
            }
        } else if (::linkat(AT_FDCWD, it->path().c_str(), parent->get(), name.c_str(), 0) != 0) {
            // Also reached when the new package ships a file under the name of a user's file:
            // linkat does not overwrite, so the install stops instead of picking one.
            return system_error("cannot keep the file " + relative + " in the new version");
        }
    }
    // Ends the install, since after an incomplete listing some user files would be missing from
    // the new tree.
    if (error) return make_error("cannot list " + old_tree.string() + ": " + error.message());
    return {};
}

// The package's file list must name exactly what it holds, so the next install knows them.
Result<void> check_package_list(const fs::path& staging, const std::set<std::string>& written) {
    // A package without a valid list must fail now, because installed_release_files would refuse
    // the tree at the next update.
    auto listed = read_release_files(staging);
    if (!listed) return make_error("the package's " + listed.error().message);
    for (const std::string& path : written) {
        // The list cannot name itself, as parse_release_files refuses that, so it is exempt here.
        if (path != kReleaseFilesName && listed->count(path) == 0)
            return make_error("the package's file list does not name " + path);
    }
    for (const std::string& path : *listed) {
        if (written.count(path) == 0)
            return make_error("the package's file list names " + path + ", which it does not hold");
    }
    return {};
}

// write_file syncs file contents; this syncs the folders, which hold the names. It has to run
// after carry_user_files to cover the linked names too.
Result<void> sync_tree(const fs::path& root) {
    std::error_code error;
    std::vector<fs::path> folders{root};
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
        // is_directory follows symlinks, hence the second test.
        if (it->is_directory(error) && !it->is_symlink(error)) folders.push_back(it->path());
    }
    if (error) return make_error("cannot list the staging folder: " + error.message());
    for (const fs::path& folder : folders) {
        UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd || ::fsync(fd.get()) != 0) return system_error("cannot sync " + folder.string());
    }
    return {};
}

// Call only with the parent folder locked, or it could delete the staging folder of an install
// still running. Failed removals do not matter, since mkdtemp picks an unused name.
void remove_leftovers(const fs::path& parent, const std::string& prefix) {
    std::error_code error;
    for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) == 0) {
            std::error_code ignored;
            fs::remove_all(it->path(), ignored);
        }
    }
}

}  // namespace

Result<std::set<std::string>> read_release_files(const fs::path& tree) {
    constexpr off_t kMaxListBytes = off_t{1} << 20;
    const std::string where = std::string(kReleaseFilesName) + " in " + tree.string();
    // O_NOFOLLOW makes a symlink in place of the list an error.
    UniqueFd fd(::open((tree / kReleaseFilesName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return make_error("file list is missing: no " + where);
        return system_error("file list cannot be read: " + where);
    }
    struct stat info {};
    // Checks the opened descriptor, so the file tested is the one read. The 1 MiB limit bounds the
    // allocation below.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxListBytes)
        return make_error("file list is not valid: " + where + " is not a small file");
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t have = 0;
    while (have < text.size()) {
        const ssize_t got = ::read(fd.get(), text.data() + have, text.size() - have);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return system_error("file list cannot be read: " + where);
        have += static_cast<std::size_t>(got);
    }
    auto paths = parse_release_files(text);
    if (!paths)
        return make_error("file list is not valid: " + where + ": " + paths.error().message);
    return paths;
}

namespace {

// The installed tree's file list, when it is one a release package installed.
Result<std::set<std::string>> installed_release_files(const InstallTarget& target) {
    const fs::path app_dir = target.app_dir.lexically_normal();
    const std::string refused =
        app_dir.string() + " was not installed from a release package, so it is not replaced: ";
    auto installed = read_release_files(app_dir);
    if (!installed) return make_error(refused + installed.error().message);
    // The list must also name the executable, so a folder holding some other application's list is
    // not replaced.
    if (installed->count(target.executable) == 0)
        return make_error(refused + "its file list does not name " + target.executable);
    return installed;
}

}  // namespace

// Changes nothing and takes no lock, so the answer can go out of date; install_package runs the
// same check itself.
Result<void> check_install_target(const InstallTarget& target) {
    auto installed = installed_release_files(target);
    if (!installed) return installed.error();
    return {};
}

Result<void> install_package(int archive_fd, const InstallTarget& target,
                             const std::function<void(InstallStep)>& observer) {
    // Calling an empty std::function throws, so an absent observer is skipped here.
    const auto notify = [&observer](InstallStep step) {
        if (observer) observer(step);
    };
    const fs::path app_dir = target.app_dir.lexically_normal();
    const fs::path parent = app_dir.parent_path();
    const std::string staging_prefix =
        "." + app_dir.filename().string() + std::string(kStagingInfix);
    // A trailing slash, as in "/opt/app/", leaves the filename empty and is refused. The
    // executable must lie directly in the application folder, so its name may hold no slash.
    if (app_dir.filename().empty() || target.executable.empty() ||
        target.executable.find('/') != std::string::npos) {
        return make_error("bad install target " + app_dir.string());
    }
    auto released = installed_release_files(target);
    if (!released) return released.error();

    UniqueFd parent_fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent_fd) return system_error("cannot open " + parent.string());
    // Waits for another install in the same parent. staging is declared after parent_fd and so
    // destroyed before it, which keeps the lock until the old tree is deleted.
    if (::flock(parent_fd.get(), LOCK_EX) != 0)
        return system_error("cannot lock " + parent.string());
    remove_leftovers(parent, staging_prefix);

    // mkdtemp fills in the X characters in place, so it needs a writable string. The folder starts
    // with mode 0700.
    std::string pattern = (parent / (staging_prefix + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) return system_error("cannot create a staging folder");
    const StagingFolder staging{fs::path(pattern)};
    notify(InstallStep::StagingCreated);

    auto unpacked = unpack(archive_fd, staging.path(), notify);
    if (!unpacked) return unpacked.error();
    struct stat executable {};
    // Does not follow symlinks: a symlink under the executable's name is refused even if its
    // target could run.
    if (::fstatat(AT_FDCWD, (staging.path() / target.executable).c_str(), &executable,
                  AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(executable.st_mode) || (executable.st_mode & S_IXUSR) == 0) {
        return make_error("the package holds no executable " + target.executable);
    }
    if (auto listed = check_package_list(staging.path(), *unpacked); !listed) return listed;
    // Uses the old version's list: what that list does not name belongs to the user.
    if (auto kept = carry_user_files(app_dir, *released, staging.path()); !kept) return kept;
    // The staging folder becomes the application folder, and with mkdtemp's 0700 other users could
    // not enter it.
    if (::chmod(staging.path().c_str(), 0755) != 0)
        return system_error("cannot open up the staging folder");
    if (auto synced = sync_tree(staging.path()); !synced) return synced;
    notify(InstallStep::Unpacked);

    // RENAME_EXCHANGE swaps both names in one step, so app_dir exists at every moment. Afterwards
    // the staging path holds the old tree, which StagingFolder removes on return.
    if (::renameat2(AT_FDCWD, staging.path().c_str(), AT_FDCWD, app_dir.c_str(), RENAME_EXCHANGE) !=
        0) {
        return system_error("cannot swap in the new version at " + app_dir.string());
    }
    // The swap is done; a failing sync of the folder cannot undo it.
    (void)::fsync(parent_fd.get());
    // The old tree is still on disk while the observer runs.
    notify(InstallStep::Swapped);
    return {};
}

}  // namespace deskview::updater
