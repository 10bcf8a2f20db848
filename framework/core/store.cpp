#include "store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>

#include "log.hpp"
#include "unique_fd.hpp"
#include "xdg_dirs.hpp"

namespace deskview {
namespace {

namespace fs = std::filesystem;

std::string errno_text(int error) {
    return std::strerror(error);
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Missing files (also under a missing folder) read as nullopt. A symbolic link in the file's
// place is refused: a store is read only from a file of its own.
Result<std::optional<std::string>> read_file(const fs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) {
        if (errno == ENOENT || errno == ENOTDIR) return std::optional<std::string>();
        if (errno == ELOOP) return make_error("cannot read " + path.string() + ": a symbolic link");
        return make_error("cannot read " + path.string() + ": " + errno_text(errno));
    }
    std::string bytes;
    char buffer[16384];
    for (;;) {
        ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return make_error("cannot read " + path.string() + ": " + errno_text(errno));
        }
        if (count == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return std::optional<std::string>(std::move(bytes));
}

std::string utc_stamp() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

// A free "<name>.corrupt-<time>[-n]" name, so no earlier copy is lost.
fs::path aside_name(const fs::path& file) {
    std::string base = file.string() + ".corrupt-" + utc_stamp();
    fs::path aside = base;
    std::error_code ignored;
    for (int n = 2; fs::exists(aside, ignored); ++n) aside = base + "-" + std::to_string(n);
    return aside;
}

// Renames a corrupt file aside.
Result<fs::path> move_aside(const fs::path& file) {
    fs::path aside = aside_name(file);
    if (::rename(file.c_str(), aside.c_str()) != 0) {
        return make_error("cannot move " + file.string() + " aside: " + errno_text(errno));
    }
    return aside;
}

// The values of a store file: an empty object when there is none yet. A corrupt file is moved
// aside before the error is returned, so that no later save can overwrite it.
Result<Json> load_store_file(const fs::path& file) {
    auto bytes = read_file(file);
    if (!bytes) return bytes.error();
    if (!bytes->has_value()) return Json::object();
    auto parsed = parse_store_file(**bytes);
    if (parsed) return parsed;
    auto aside = move_aside(file);
    if (!aside) {
        return make_error("store file " + file.string() + " is corrupt (" + parsed.error().message +
                          ") and " + aside.error().message);
    }
    return make_error("store file " + file.string() + " is corrupt (" + parsed.error().message +
                      "); it was kept as " + aside->string());
}

Result<void> sync_folder(const fs::path& file) {
    fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir || ::fsync(dir.get()) != 0) {
        return make_error("cannot sync folder " + folder.string() + ": " + errno_text(errno));
    }
    return {};
}

// The string in record's field, null when record is no object or the field holds no string.
const std::string* record_key(const Json& record, const std::string& field) {
    if (!record.is_object()) return nullptr;
    auto value = record.find(field);
    return value != record.end() && value->is_string() ? value->get_ptr<const std::string*>()
                                                       : nullptr;
}

// The list under key, made when absent; null when key holds anything else.
Json* record_list(Json& values, const std::string& key) {
    Json& list = values[key];
    if (list.is_null()) list = Json::array();
    return list.is_array() ? &list : nullptr;
}

// In place of the first element with the same key, else where the placement puts new ones.
void put_record(Json& list, Json record, const Placement& placement) {
    const std::string& key = *record_key(record, placement.match);
    for (Json& element : list) {
        const std::string* other = record_key(element, placement.match);
        if (other && *other == key) {
            element = std::move(record);
            return;
        }
    }
    if (placement.new_at == Placement::NewAt::End) {
        list.push_back(std::move(record));
    } else {
        list.insert(list.begin(), std::move(record));
    }
}

// A journal line names its placement only when it is not the default, so lines of records
// with an id placed in front read as they always have.
std::string journal_line(const std::string& key, const Json& record, const Placement& placement) {
    Json line = {{"key", key}, {"record", record}};
    if (placement.match != Placement{}.match) line["match"] = placement.match;
    if (placement.new_at == Placement::NewAt::End) line["at"] = "end";
    std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace);
    text.push_back('\n');
    return text;
}

// The placement a journal line names; nullopt when it names one wrongly.
std::optional<Placement> line_placement(const Json& line) {
    Placement placement;
    if (auto match = line.find("match"); match != line.end()) {
        if (!match->is_string() || match->get_ref<const std::string&>().empty()) return {};
        placement.match = match->get<std::string>();
    }
    if (auto at = line.find("at"); at != line.end()) {
        if (*at == "end") {
            placement.new_at = Placement::NewAt::End;
        } else if (*at != "front") {
            return {};
        }
    }
    return placement;
}

void report(const Result<void>& result) {
    if (!result) log(LogLevel::Error, "store", result.error().message);
}

// Shared between a store's save request and the saves it schedules.
struct Autosave {
    std::weak_ptr<Store> store;
    std::atomic<bool> pending{false};
};

Store::SaveRequest make_save_request(std::shared_ptr<Autosave> autosave,
                                     StoreManager::Scheduler schedule,
                                     std::chrono::milliseconds delay) {
    return [autosave = std::move(autosave), schedule = std::move(schedule), delay] {
        if (!schedule) {
            if (auto store = autosave->store.lock()) report(store->save());
            return;
        }
        // One save per burst: later changes before it runs are written with it.
        if (autosave->pending.exchange(true)) return;
        schedule(delay, [autosave] {
            autosave->pending = false;
            if (auto store = autosave->store.lock()) report(store->save());
        });
    };
}

}  // namespace

Result<void> write_file_durably(const fs::path& path, std::string_view bytes) {
    fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    // One temporary name per target: a write that was cut off is replaced by the next one.
    // The name holds "..", which no store name may, so it is never another store's file.
    fs::path temporary = folder / ("." + path.filename().string() + "..tmp");
    auto failed = [&](const std::string& what, int error) {
        ::unlink(temporary.c_str());
        return make_error("cannot write " + path.string() + ": " + what + ": " + errno_text(error));
    };

    // A leftover of an earlier write, or anything planted under the name, is removed (a link
    // itself, never its target), and the file is created anew: O_EXCL never follows a link, so
    // a link planted after the unlink makes the write fail instead of writing through it.
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) {
        return make_error("cannot write " + path.string() + ": cannot remove " +
                          temporary.string() + ": " + errno_text(errno));
    }
    UniqueFd fd(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return make_error("cannot write " + path.string() + ": " + errno_text(errno));
    if (!write_all(fd.get(), bytes)) return failed("write", errno);
    if (::fsync(fd.get()) != 0) return failed("fsync", errno);
    if (!fd.close()) return failed("close", errno);
    // rename replaces whatever is at path, a link included, and never writes through it.
    if (::rename(temporary.c_str(), path.c_str()) != 0) return failed("rename", errno);

    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir || ::fsync(dir.get()) != 0) {
        return make_error("cannot sync folder " + folder.string() + ": " + errno_text(errno));
    }
    return {};
}

Result<void> check_store_name(std::string_view name) {
    auto invalid = [&](const char* why) {
        return make_error("invalid store name `" + std::string(name) + "`: " + why);
    };
    if (name.empty()) return invalid("empty");
    if (name == ".") return invalid("not a file name");
    if (name.find_first_of(std::string_view("/\\", 2)) != std::string_view::npos) {
        return invalid("contains a path separator");
    }
    if (name.find('\0') != std::string_view::npos) return invalid("contains NUL");
    if (name.find("..") != std::string_view::npos) return invalid("contains \"..\"");
    return {};
}

Result<Json> parse_store_file(std::string_view bytes) {
    auto parsed = parse_json(bytes);
    if (!parsed) return parsed.error();
    if (!parsed->is_object()) return make_error("not a JSON object");
    return parsed;
}

fs::path journal_path(const fs::path& store_file) {
    return store_file.parent_path() / ("." + store_file.filename().string() + "..journal");
}

Result<JournalReplay> replay_journal(const fs::path& journal, Json& values) {
    auto read = read_file(journal);
    if (!read) return read.error();
    JournalReplay replay;
    if (!read->has_value()) return replay;
    const std::string& bytes = **read;
    std::size_t complete = bytes.rfind('\n');
    complete = complete == std::string::npos ? 0 : complete + 1;
    if (complete < bytes.size()) {
        UniqueFd fd(::open(journal.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd || ::ftruncate(fd.get(), static_cast<off_t>(complete)) != 0 ||
            ::fsync(fd.get()) != 0) {
            return make_error("cannot cut the torn end of " + journal.string() + ": " +
                              errno_text(errno));
        }
        log(LogLevel::Warn, "store",
            "cut a torn last line of " + std::to_string(bytes.size() - complete) + " bytes from " +
                journal.string());
    }
    for (std::size_t start = 0; start < complete;) {
        std::size_t end = bytes.find('\n', start);
        auto line = parse_json(std::string_view(bytes).substr(start, end - start));
        start = end + 1;
        ++replay.records;
        Json* list = nullptr;
        std::optional<Placement> placement;
        if (line && line->is_object() && line->contains("key") && (*line)["key"].is_string() &&
            line->contains("record")) {
            placement = line_placement(*line);
        }
        if (placement && record_key((*line)["record"], placement->match)) {
            list = record_list(values, (*line)["key"].get<std::string>());
        }
        if (!list) {
            ++replay.refused;
            continue;
        }
        put_record(*list, std::move((*line)["record"]), *placement);
    }
    replay.bytes = complete;
    if (replay.refused > 0) {
        fs::path aside = aside_name(journal);
        auto kept = write_file_durably(aside, std::string_view(bytes).substr(0, complete));
        if (!kept) return kept.error();
        log(LogLevel::Warn, "store",
            std::to_string(replay.refused) + " lines of " + journal.string() +
                " are no record of a list; the journal was kept as " + aside.string());
    }
    return replay;
}

Store::Store(fs::path file, Json values, SaveRequest request_save, std::size_t journal_bytes,
             std::size_t journal_records)
    : file_(std::move(file)),
      journal_(journal_path(file_)),
      values_(values.is_object() ? std::move(values) : Json::object()),
      dirty_(journal_bytes > 0),
      journal_bytes_(journal_bytes),
      journal_records_(journal_records),
      request_save_(std::move(request_save)) {}

Json Store::get(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    return found == values_.end() ? Json() : *found;
}

bool Store::has(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return values_.contains(key);
}

Json Store::set(const std::string& key, Json value) {
    {
        std::lock_guard lock(mutex_);
        auto found = values_.find(key);
        if (found != values_.end() && *found == value) return value;
        std::swap(values_[key], value);
        dirty_ = true;
    }
    changed();
    return value;
}

bool Store::remove(const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        if (values_.erase(key) == 0) return false;
        dirty_ = true;
    }
    changed();
    return true;
}

void Store::clear() {
    {
        std::lock_guard lock(mutex_);
        if (values_.empty()) return;
        values_ = Json::object();
        dirty_ = true;
    }
    changed();
}

void Store::reset() {
    clear();
}

Result<void> Store::append(const std::string& key, Json record, const Placement& placement) {
    if (placement.match.empty()) return make_error("a record is placed by a named field");
    if (!record_key(record, placement.match)) {
        return make_error("a record is an object with a string " + placement.match);
    }
    std::lock_guard journal_lock(journal_mutex_);
    // The line goes to disk before the values are looked at: a save makes the file's text
    // under their lock, which for a long list takes longer than the line, and the record is
    // not to wait for that to be on disk. A line for a key that holds no list is cut again.
    const std::string line = journal_line(key, record, placement);
    auto failed = [&](const std::string& what, int error) {
        return make_error("cannot write " + journal_.string() + ": " + what + ": " +
                          errno_text(error));
    };
    if (auto folder = create_private_folder(file_.parent_path()); !folder) return folder.error();
    UniqueFd fd(
        ::open(journal_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return failed("open", errno);
    // What was written of the line is cut again, so the next line starts clean; a journal
    // this line began goes.
    const auto cut_line = [&] {
        if (journal_bytes_ == 0) {
            ::unlink(journal_.c_str());
        } else if (::ftruncate(fd.get(), static_cast<off_t>(journal_bytes_)) == 0) {
            ::fsync(fd.get());
        }
    };
    if (!write_all(fd.get(), line) || ::fsync(fd.get()) != 0) {
        int error = errno;
        cut_line();
        return failed("write", error);
    }
    if (journal_bytes_ == 0) {
        if (auto synced = sync_folder(journal_); !synced) return synced.error();
    }
    {
        std::lock_guard lock(mutex_);
        if (Json* list = record_list(values_, key)) {
            put_record(*list, std::move(record), placement);
            dirty_ = true;
            journal_bytes_ += line.size();
            ++journal_records_;
            return {};
        }
    }
    cut_line();
    return make_error("`" + key + "` in " + file_.string() + " is not a list");
}

std::size_t Store::journal_records() const {
    std::lock_guard lock(mutex_);
    return journal_records_;
}

// The first bytes of the journal are in the file now: they go, and the lines appended since
// the file's text was made stay. A cut here leaves the whole journal, whose records the file
// holds already and a replay puts in their own places again.
Result<void> Store::drop_folded_journal(std::size_t bytes, std::size_t records) {
    if (bytes == 0) return {};
    std::lock_guard journal_lock(journal_mutex_);
    std::size_t total = 0;
    {
        std::lock_guard lock(mutex_);
        total = journal_bytes_;
    }
    Result<void> dropped;
    if (total == bytes) {
        if (::unlink(journal_.c_str()) != 0 && errno != ENOENT) {
            return make_error("cannot remove " + journal_.string() + ": " + errno_text(errno));
        }
        dropped = sync_folder(journal_);
    } else {
        auto read = read_file(journal_);
        if (!read) return read.error();
        if (!read->has_value() || (*read)->size() != total) {
            return make_error(journal_.string() + " changed under the store");
        }
        dropped = write_file_durably(journal_, std::string_view(**read).substr(bytes));
    }
    if (!dropped) return dropped;
    std::lock_guard lock(mutex_);
    journal_bytes_ -= bytes;
    journal_records_ -= records;
    return {};
}

std::vector<std::string> Store::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> keys;
    keys.reserve(values_.size());
    for (const auto& [key, value] : values_.items()) keys.push_back(key);
    return keys;
}

Json Store::values() const {
    std::lock_guard lock(mutex_);
    Json values = Json::array();
    for (const auto& [key, value] : values_.items()) values.push_back(value);
    return values;
}

Json Store::entries() const {
    std::lock_guard lock(mutex_);
    Json entries = Json::array();
    for (const auto& [key, value] : values_.items()) entries.push_back(Json::array({key, value}));
    return entries;
}

std::size_t Store::length() const {
    std::lock_guard lock(mutex_);
    return values_.size();
}

Result<void> Store::reload() {
    std::lock_guard save_lock(save_mutex_);
    std::lock_guard journal_lock(journal_mutex_);
    auto loaded = load_store_file(file_);
    if (!loaded) return loaded.error();
    auto replay = replay_journal(journal_, *loaded);
    if (!replay) return replay.error();
    std::lock_guard lock(mutex_);
    values_ = std::move(*loaded);
    journal_bytes_ = replay->bytes;
    journal_records_ = replay->records;
    dirty_ = replay->bytes > 0;
    return {};
}

Result<void> Store::save() {
    // Writes are serialised by save_mutex_; readers and writers of the values only wait for
    // the text to be made, never for the disk. The text is made from the values in place: a
    // copy of a large store would cost more than the text itself.
    std::lock_guard save_lock(save_mutex_);
    std::string text;
    std::size_t folded_bytes = 0;
    std::size_t folded_records = 0;
    {
        std::lock_guard lock(mutex_);
        if (!dirty_) return {};
        text = values_.dump(2, ' ', false, Json::error_handler_t::replace);
        dirty_ = false;
        folded_bytes = journal_bytes_;
        folded_records = journal_records_;
    }
    text.push_back('\n');
    Result<void> saved = create_private_folder(file_.parent_path());
    if (saved) saved = write_file_durably(file_, text);
    if (!saved) {
        std::lock_guard lock(mutex_);
        dirty_ = true;
        return make_error("cannot save store " + file_.string() + ": " + saved.error().message);
    }
    return drop_folded_journal(folded_bytes, folded_records);
}

void Store::changed() {
    if (request_save_) request_save_();
}

StoreManager::StoreManager(fs::path folder, Scheduler schedule,
                           std::chrono::milliseconds autosave_delay)
    : folder_(std::move(folder)), schedule_(std::move(schedule)), autosave_delay_(autosave_delay) {}

Result<std::shared_ptr<Store>> StoreManager::open(std::string_view name) {
    if (auto valid = check_store_name(name); !valid) return valid.error();
    std::lock_guard lock(mutex_);
    if (auto found = stores_.find(name); found != stores_.end()) return found->second;

    fs::path file = folder_ / std::string(name);
    auto values = load_store_file(file);
    if (!values) return values.error();
    auto replay = replay_journal(journal_path(file), *values);
    if (!replay) return replay.error();
    auto autosave = std::make_shared<Autosave>();
    auto store = std::make_shared<Store>(file, std::move(*values),
                                         make_save_request(autosave, schedule_, autosave_delay_),
                                         replay->bytes, replay->records);
    autosave->store = store;
    stores_.emplace(std::string(name), store);
    return store;
}

void StoreManager::flush_all() {
    std::vector<std::shared_ptr<Store>> stores;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [name, store] : stores_) stores.push_back(store);
    }
    for (const auto& store : stores) report(store->save());
}

}  // namespace deskview
