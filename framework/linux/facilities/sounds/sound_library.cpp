/*
 * Keeps imported sounds as copies named by their SHA-256, next to a list file that says which of
 * them count. An import copies and hashes a file under a temporary name, looks for its id in the
 * list, measures the copy, renames it into place and only then writes the list. The list is read
 * from disk for each operation, and list_mutex_ covers each read, change and write of it. It is
 * let go during the slow copy and decode, so listing, renaming and removing can go on, while
 * import_mutex_ lets one import run at a time. A list that cannot be parsed stops every change.
 */
#include "sound_library.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "../../../core/log.hpp"
#include "../../../core/store.hpp"
#include "../../../core/unique_fd.hpp"
#include "../../../core/xdg_dirs.hpp"

namespace deskview {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLogSource = "sounds";
// Must differ from the start of any kept name, because the constructor deletes whatever begins
// with it. Kept names begin with a hexadecimal digit.
constexpr const char* kTemporaryPrefix = ".import-";

ImportError failure(ImportFailure kind, std::string message) {
    return ImportError{kind, std::move(message)};
}

// The time now in that format, read through GLib's own time zone rules.
std::string formatted_now(GDateTime* (*now)(), const char* format) {
    const std::unique_ptr<GDateTime, decltype(&g_date_time_unref)> time(now(), g_date_time_unref);
    // A time or text that GLib cannot make comes out as an empty string, not as an error.
    if (!time) return {};
    const std::unique_ptr<gchar, decltype(&g_free)> text(g_date_time_format(time.get(), format),
                                                         g_free);
    return text ? text.get() : "";
}

// Local time with its offset from UTC, such as +02:00, so the moment stays clear if the computer's
// time zone changes.
std::string now_iso8601() {
    return formatted_now(g_date_time_new_now_local, "%Y-%m-%dT%H:%M:%S%:z");
}

// Has no colons or spaces, as it becomes part of a file name.
std::string utc_stamp() {
    return formatted_now(g_date_time_new_now_utc, "%Y%m%dT%H%M%SZ");
}

// The whole file, none when there is none; a symbolic link in its place is refused.
Result<std::optional<std::string>> read_whole(const fs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) {
        // Only a missing file counts as none. Any other failure must stay an error, or a list that
        // exists but cannot be opened would pass for an empty one and be overwritten by the next
        // change.
        if (errno == ENOENT) return std::optional<std::string>();
        return make_error(std::strerror(errno));
    }
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return make_error(std::strerror(errno));
        }
        if (count == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return std::optional<std::string>(std::move(bytes));
}

// write may take fewer bytes than it is given: if 10000 of 16384 are taken, the next round offers
// the other 6384. On false, errno still tells the caller why.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

struct ChecksumDeleter {
    void operator()(GChecksum* checksum) const { g_checksum_free(checksum); }
};

// A temporary file that is removed unless it was kept.
class TemporaryFile {
  public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    // This cleans up after every early return of import_file. An empty path means that nothing was
    // created or that the file was kept.
    ~TemporaryFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    Result<int> create(const fs::path& folder) {
        // mkostemp replaces the six X's in place, so the string must be writable and holds the
        // real name only after the call. The caller owns the returned descriptor; this class looks
        // after the name alone.
        std::string pattern = (folder / (std::string(kTemporaryPrefix) + "XXXXXX")).string();
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) return make_error(std::strerror(errno));
        path_ = pattern;
        return fd;
    }
    const fs::path& path() const { return path_; }
    // Call it only once the file has been renamed; before that, the temporary copy would be left
    // behind.
    void keep() { path_.clear(); }

  private:
    fs::path path_;
};

struct Copied {
    std::string sha256;
    std::uint64_t bytes = 0;
};

// Copies source (open, of `size` bytes) to `to`, hashing it on the way; the copy is synced.
std::variant<Copied, ImportError> copy_and_hash(int source, std::uint64_t size, int to,
                                                const std::string& shown) {
    std::unique_ptr<GChecksum, ChecksumDeleter> checksum(g_checksum_new(G_CHECKSUM_SHA256));
    std::vector<char> buffer(1 << 20);
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t count = ::read(source, buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return failure(ImportFailure::Io,
                           shown + " could not be read: " + std::strerror(errno));
        }
        if (count == 0) break;
        total += static_cast<std::uint64_t>(count);
        // The size was checked before the copy began, but the file may still be growing. This
        // stops before the block that passes the limit is written.
        if (total > kOwnSoundMaxBytes)
            return failure(ImportFailure::TooBig, shown + " grew past 200 MB while it was read");
        g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(buffer.data()),
                          static_cast<gssize>(count));
        if (!write_all(to, buffer.data(), static_cast<std::size_t>(count)))
            return failure(ImportFailure::Io, "The copy of " + shown +
                                                  " could not be written: " + std::strerror(errno));
    }
    // Catches a file that was cut short or extended meanwhile: if 1000 bytes were expected and 900
    // came, the partial copy is refused.
    if (total != size) return failure(ImportFailure::Missing, shown + " changed while it was read");
    // The content must reach the disk before the copy gets its final name, or a crash could leave
    // that name on incomplete data.
    if (::fsync(to) != 0)
        return failure(ImportFailure::Io,
                       "The copy of " + shown + " could not be written: " + std::strerror(errno));
    // The text belongs to the checksum and is copied into the result before that is freed. Asking
    // for it also closes the checksum, so no update may follow.
    return Copied{g_checksum_get_string(checksum.get()), total};
}

// Syncing a file does not save its name. The folder itself has to be synced for a rename in it to
// survive a crash.
Result<void> sync_folder(const fs::path& folder) {
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir || ::fsync(dir.get()) != 0) return make_error(std::strerror(errno));
    return {};
}

// Judges by the name alone: known extensions first, then the type GLib guesses from the file name,
// with no content given to it. A match is no promise that the file can be decoded.
bool is_audio_name(const fs::path& path) {
    static const std::set<std::string> known = {
        "wav",  "wave", "flac", "ogg", "oga",  "opus", "mp3", "m4a", "aac", "mp4", "aif", "aiff",
        "aifc", "wv",   "ape",  "mka", "webm", "wma",  "au",  "snd", "caf", "mpc", "spx", "alac"};
    if (known.count(copy_extension(path)) != 0) return true;
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(path.filename().c_str(), nullptr, 0, &uncertain);
    gchar* mime = type ? g_content_type_get_mime_type(type) : nullptr;
    const bool audio = mime && g_str_has_prefix(mime, "audio/");
    g_free(mime);
    g_free(type);
    return audio;
}

}  // namespace

Json ImportReport::to_json() const {
    Json added_json = Json::array();
    for (const OwnSound& sound : added) added_json.push_back(sound_json(sound));
    Json already_json = Json::array();
    for (const OwnSound& sound : already) already_json.push_back(sound_json(sound));
    Json failed_json = Json::array();
    for (const Failed& one : failed) {
        failed_json.push_back(Json{{"path", display_text(one.path)},
                                   {"reason", failure_reason(one.error.failure)},
                                   {"message", display_text(one.error.message)}});
    }
    return Json{{"added", std::move(added_json)},
                {"already", std::move(already_json)},
                {"skipped", skipped},
                {"failed", std::move(failed_json)}};
}

// Looks at this folder only, not at those below it. Subfolders and other entries that are not
// regular files are left out without being counted as skipped. A folder that cannot be read gives
// an empty result, and an error on the way ends the search with what was found so far.
FolderFiles audio_files_in(const fs::path& folder) {
    FolderFiles files;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind;
        if (!it->is_regular_file(kind)) continue;
        if (is_audio_name(it->path())) {
            files.audio.push_back(it->path());
        } else {
            ++files.skipped;
        }
    }
    // Directories come in no particular order; sorting makes the order of import and the progress
    // numbers repeatable.
    std::sort(files.audio.begin(), files.audio.end());
    return files;
}

// No other import may be running on this folder when a library is constructed, since its temporary
// copy bears the same prefix and would be removed. If the folder does not exist yet, the loop does
// not run.
SoundLibrary::SoundLibrary(fs::path folder, double target_lufs)
    : folder_(std::move(folder)), target_lufs_(target_lufs) {
    // Temporary copies of imports that never finished (the app was ended during one).
    std::error_code error;
    for (fs::directory_iterator it(sounds_folder(), error), end; !error && it != end;
         it.increment(error)) {
        // Searching at position 0 only makes this a test for the start of the name:
        // ".import-a1B2c3" matches, "my.import-a" does not.
        if (it->path().filename().string().rfind(kTemporaryPrefix, 0) == 0) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

Result<OwnSoundList> SoundLibrary::list() {
    const std::lock_guard lock(list_mutex_);
    return read_list_locked();
}

// The caller holds list_mutex_, which also guards kept_aside_. Callers that change the list keep
// the lock until it is written, so that no other change is lost in between.
Result<OwnSoundList> SoundLibrary::read_list_locked() {
    const fs::path file = list_file();
    auto bytes = read_whole(file);
    if (!bytes)
        return make_error("The list of your own sounds (" + file.string() +
                          ") cannot be read: " + bytes.error().message);
    // No list file yet is the normal state before the first import.
    if (!bytes->has_value()) return OwnSoundList{};
    auto parsed = parse_sound_list(**bytes);
    if (parsed) {
        // The list is readable again, so damage found later gets a copy of its own.
        kept_aside_.reset();
        return parsed;
    }
    // Kept where it is, so nothing is written over it, and copied aside once for whoever
    // mends it.
    if (!kept_aside_) {
        const fs::path aside = file.string() + ".corrupt-" + utc_stamp();
        if (write_file_durably(aside, **bytes)) {
            kept_aside_ = aside.string();
            log(LogLevel::Warn, kLogSource,
                file.string() + " is unreadable (" + parsed.error().message + "); a copy is " +
                    aside.string());
        } else {
            // Empty but set: the attempt failed and is not repeated on each read. The message
            // below then mentions no copy. Either branch sets a value, so reading it there is
            // valid.
            kept_aside_ = "";
        }
    }
    return make_error("The list of your own sounds (" + file.string() + ") is unreadable (" +
                      parsed.error().message + "); it is left as it is and not changed" +
                      (kept_aside_->empty() ? "" : ", a copy is " + *kept_aside_));
}

// Replaces the whole list, so the caller must pass one read under the same hold of list_mutex_.
Result<void> SoundLibrary::write_list_locked(const OwnSoundList& list) {
    if (auto made = create_private_folder(folder_); !made) return made.error();
    return write_file_durably(list_file(), serialize_sound_list(list));
}

// Handles the files one after another. A file that fails goes into the report with its reason and
// does not stop the rest.
ImportReport SoundLibrary::import(const std::vector<std::string>& paths,
                                  const ImportProgress& progress, const std::stop_token& stop) {
    const std::lock_guard turn(import_mutex_);
    ImportReport report;
    std::vector<fs::path> files;
    for (const std::string& given : paths) {
        const fs::path path(given);
        std::error_code error;
        if (fs::is_directory(path, error)) {
            FolderFiles found = audio_files_in(path);
            report.skipped += found.skipped;
            files.insert(files.end(), found.audio.begin(), found.audio.end());
        } else {
            // A path that does not exist also lands here, and import_file reports it as missing.
            // Files named directly skip the test of their name that folder contents go through;
            // the decoder decides about them.
            files.push_back(path);
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Counts from 1 over the expanded list: a folder with three sounds and one more file give
        // 1 to 4 of 4.
        if (auto error = import_file(files[i], i + 1, files.size(), progress, stop, report)) {
            log(LogLevel::Info, kLogSource,
                "not imported: " + display_text(files[i].string()) + ": " + error->message);
            report.failed.push_back({files[i].string(), std::move(*error)});
        }
    }
    return report;
}

// Returns nothing when the sound was added or was there already, and notes which in the report.
// Cheap checks come before the copy, and the copy before the decode. The list is read three times
// because the lock is released between these stages.
std::optional<ImportError> SoundLibrary::import_file(const fs::path& path, std::size_t index,
                                                     std::size_t total,
                                                     const ImportProgress& progress,
                                                     const std::stop_token& stop,
                                                     ImportReport& report) {
    const std::string shown = display_text(path.filename().string());
    std::size_t count = 0;
    {
        // An early look, so that a full or unreadable list is refused before anything is copied.
        // The count may be out of date by the end and is checked again there.
        const std::lock_guard lock(list_mutex_);
        auto current = read_list_locked();
        if (!current) return failure(ImportFailure::UnreadableList, current.error().message);
        count = current->sounds.size();
    }
    UniqueFd source(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source) {
        if (errno == ENOENT || errno == ENOTDIR)
            return failure(ImportFailure::Missing, shown + " does not exist (any more)");
        return failure(ImportFailure::Io, shown + " could not be opened: " + std::strerror(errno));
    }
    struct stat info {};
    // Asks the open descriptor, not the path, so the size and type belong to the very file that is
    // copied even if the path is replaced meanwhile.
    if (::fstat(source.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return failure(ImportFailure::Undecodable, shown + " is not a file");
    const auto bytes = static_cast<std::uint64_t>(info.st_size);
    if (auto exceeded = exceeded_limit(bytes, std::nullopt, count)) {
        switch (*exceeded) {
            case ImportFailure::TooBig:
                return failure(*exceeded, shown + " is larger than 200 MB");
            case ImportFailure::NoAudio:
                return failure(*exceeded, shown + " is empty");
            default:
                return failure(*exceeded, "You have 100 own sounds already, the most there can be");
        }
    }

    if (auto made = create_private_folder(sounds_folder()); !made)
        return failure(ImportFailure::Io, made.error().message);
    // Made in the folder where the copy will stay, so the later rename remains within one file
    // system and happens in a single step.
    TemporaryFile temporary;
    auto created = temporary.create(sounds_folder());
    if (!created)
        return failure(ImportFailure::Io,
                       "No copy of " + shown + " could be made: " + created.error().message);
    UniqueFd copy(*created);
    auto copied = copy_and_hash(source.get(), bytes, copy.get(), shown);
    if (auto* error = std::get_if<ImportError>(&copied)) return *error;
    source = UniqueFd();
    // Closing can still report a failed write on some file systems, so its result counts too.
    if (!copy.close())
        return failure(ImportFailure::Io, "The copy of " + shown + " could not be written");
    const Copied content = std::get<Copied>(copied);
    // The id comes from the content alone, so the same bytes under two file names are one sound.
    const std::string id = own_sound_id(content.sha256);
    {
        const std::lock_guard lock(list_mutex_);
        auto current = read_list_locked();
        if (!current) return failure(ImportFailure::UnreadableList, current.error().message);
        // Known content needs no decode. The report gets the entry as it is listed, with its
        // present name, and the temporary copy is removed on return.
        if (const OwnSound* known = current->find(id)) {
            report.already.push_back(*known);
            return std::nullopt;
        }
    }

    // The copy is decoded, not the original: what is measured is what is kept.
    const SoundAnalysis analysis = analyse_sound(
        temporary.path(), kOwnSoundMaxSeconds,
        [&](double fraction) {
            // Called while import_mutex_ is held but list_mutex_ is not: the callback must not
            // wait for another import, though reading the list is possible.
            if (progress) progress(path.string(), index, total, fraction);
        },
        stop);
    if (analysis.error) {
        ImportError error = *analysis.error;
        error.message = shown + ": " + error.message;
        return error;
    }
    std::error_code gone;
    if (!fs::exists(path, gone))
        return failure(ImportFailure::Missing, shown + " was removed during the import");

    // Held until the function returns, so the last checks, the rename and the new list are one
    // step to other threads. The list is read afresh because it may have changed during the
    // decode.
    const std::lock_guard lock(list_mutex_);
    auto list = read_list_locked();
    if (!list) return failure(ImportFailure::UnreadableList, list.error().message);
    if (const OwnSound* known = list->find(id)) {
        report.already.push_back(*known);
        return std::nullopt;
    }
    if (list->sounds.size() >= kOwnSoundsMax)
        return failure(ImportFailure::Limit,
                       "You have 100 own sounds already, the most there can be");
    OwnSound sound;
    sound.id = id;
    sound.name = name_from_file(path);
    const std::string extension = copy_extension(path);
    // The hash with the extension, if there is one: "<hash>.flac", or the hash alone.
    sound.file = extension.empty() ? content.sha256 : content.sha256 + "." + extension;
    sound.sha256 = content.sha256;
    sound.loudness_lufs = analysis.loudness_lufs;
    // The gain is only stored in the entry; the copy keeps the bytes of the original.
    sound.gain_db = loudness_gain_db(target_lufs_, analysis.loudness_lufs);
    sound.duration_seconds = analysis.duration_seconds;
    sound.bytes = content.bytes;
    sound.added_at = now_iso8601();
    const fs::path kept = sounds_folder() / sound.file;
    // Replaces a file of the same name, such as a copy that could not be deleted when its sound
    // was removed.
    if (::rename(temporary.path().c_str(), kept.c_str()) != 0)
        return failure(ImportFailure::Io,
                       "The copy of " + shown + " could not be kept: " + std::strerror(errno));
    temporary.keep();
    OwnSoundList changed = *list;
    changed.sounds.push_back(sound);
    // A sound that is added again must not stay among the removed ones.
    changed.removed.erase(id);
    // The folder is synced before the list is written, so that after a crash the list does not
    // name a copy whose own name was lost.
    auto written = sync_folder(sounds_folder());
    if (written) written = write_list_locked(changed);
    if (!written) {
        ::unlink(kept.c_str());
        return failure(ImportFailure::Io,
                       shown + " could not be added: " + written.error().message);
    }
    // Reported as added only once the list that names it has been written.
    report.added.push_back(sound);
    return std::nullopt;
}

// Changes only the name in the list. The copy is named by its hash and stays untouched, and the id
// remains valid.
Result<OwnSound> SoundLibrary::rename(const std::string& id, const std::string& name) {
    auto checked = checked_name(name);
    if (!checked) return checked.error();
    const std::lock_guard lock(list_mutex_);
    auto list = read_list_locked();
    if (!list) return list.error();
    auto it = std::find_if(list->sounds.begin(), list->sounds.end(),
                           [&id](const OwnSound& sound) { return sound.id == id; });
    if (it == list->sounds.end()) return make_error("No own sound " + id);
    it->name = *checked;
    if (auto written = write_list_locked(*list); !written) return written.error();
    return *it;
}

// Takes the sound out of the list, remembers its name under its id, and then deletes the copy.
// Returns the id and the name it had.
Result<std::pair<std::string, std::string>> SoundLibrary::remove(const std::string& id) {
    const std::lock_guard lock(list_mutex_);
    auto list = read_list_locked();
    if (!list) return list.error();
    auto it = std::find_if(list->sounds.begin(), list->sounds.end(),
                           [&id](const OwnSound& sound) { return sound.id == id; });
    if (it == list->sounds.end()) return make_error("No own sound " + id);
    // A copy, because erasing invalidates the iterator and the entry is still needed below.
    const OwnSound removed = *it;
    list->sounds.erase(it);
    list->removed[removed.id] = removed.name;
    // If the list cannot be written, the copy is not deleted, so the list on disk does not lose a
    // file it still names.
    if (auto written = write_list_locked(*list); !written) return written.error();
    // Once the list no longer names it; a copy left behind is never listed again.
    if (::unlink(copy_of(removed).c_str()) != 0 && errno != ENOENT)
        log(LogLevel::Warn, kLogSource,
            "the copy " + copy_of(removed).string() + " stays: " + std::strerror(errno));
    return std::pair{removed.id, removed.name};
}

}  // namespace deskview
