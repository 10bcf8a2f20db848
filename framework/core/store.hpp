// Key-value stores persisted as JSON objects, one file per store name in the data folder.
// One in-memory object per name is shared by every caller; every save is atomic and durable.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "json.hpp"
#include "result.hpp"

namespace deskview {

// Writes bytes to path atomically and durably: a temporary file in the same folder, fsync,
// rename over the target, fsync of the folder.
Result<void> write_file_durably(const std::filesystem::path& path, std::string_view bytes);

// A store name is a plain file name: not empty, no path separators, no "..", no NUL.
Result<void> check_store_name(std::string_view name);

// The journal beside a store file: records added with Store::append, one JSON line each, until
// the next save writes them into the file. The name holds "..", which no store name may.
std::filesystem::path journal_path(const std::filesystem::path& store_file);

// What reading a journal into a store's values found.
struct JournalReplay {
    std::size_t bytes = 0;    // of complete lines, kept in the journal
    std::size_t records = 0;  // complete lines
    std::size_t refused = 0;  // lines that were no record or did not fit the values
};

// Where Store::append puts a record in a list: in place of the first element whose `match`
// field holds the same string as the record's, else in front (a list kept newest first) or at
// the end (a list kept oldest first).
struct Placement {
    enum class NewAt { Front, End };
    std::string match = "id";
    NewAt new_at = NewAt::Front;
};

// Puts each record of the journal into values (see Store::append). A torn last line, left by
// an append that was cut off and never answered, is cut from the file. Refused lines are
// skipped; a copy of the journal is kept as <journal>.corrupt-<UTC time> first.
Result<JournalReplay> replay_journal(const std::filesystem::path& journal, Json& values);

class Store {
  public:
    using SaveRequest = std::function<void()>;

    // journal_bytes: the journal's length once replayed into values; with a journal the values
    // are unsaved until the next save folds it into the file.
    Store(std::filesystem::path file, Json values, SaveRequest request_save,
          std::size_t journal_bytes = 0, std::size_t journal_records = 0);

    Json get(const std::string& key) const;  // null when absent
    bool has(const std::string& key) const;
    // Returns what the store no longer holds: the value it replaced, or value itself when that
    // was stored already. Freeing a list of thousands of records takes as long as parsing it,
    // so a caller on a busy thread can free it elsewhere.
    Json set(const std::string& key, Json value);
    bool remove(const std::string& key);
    void clear();
    void reset();  // back to the defaults (an empty object)
    // Puts record (an object with a string in the placement's match field, "id" by default)
    // into the list under key as the placement says. The record is written and synced to the
    // journal before the values change, so it costs the same at any length of the list; the
    // next save writes the file and empties the journal. An error when key holds something
    // other than a list, or the journal cannot be written (the values are then unchanged).
    Result<void> append(const std::string& key, Json record, const Placement& placement = {});
    // Records in the journal that no save has written into the file yet.
    std::size_t journal_records() const;
    std::vector<std::string> keys() const;
    Json values() const;   // array
    Json entries() const;  // array of [key, value]
    std::size_t length() const;

    // Reads the file again; a file that does not parse leaves the values as they were.
    Result<void> reload();
    // Writes the values now if anything changed since the last save.
    Result<void> save();

    const std::filesystem::path& file() const { return file_; }

  private:
    void changed();
    Result<void> drop_folded_journal(std::size_t bytes, std::size_t records);

    std::filesystem::path file_;
    std::filesystem::path journal_;
    // Appends take journal_mutex_ and then mutex_; the journal's length changes with the
    // values, under mutex_, so a save knows which journal lines the text it made holds.
    std::mutex journal_mutex_;
    mutable std::mutex mutex_;
    Json values_;
    bool dirty_ = false;
    std::size_t journal_bytes_ = 0;
    std::size_t journal_records_ = 0;
    SaveRequest request_save_;
    std::mutex save_mutex_;
};

// Parses a store file's bytes; an error for anything that is not a JSON object.
Result<Json> parse_store_file(std::string_view bytes);

class StoreManager {
  public:
    // schedule(delay, fn) runs fn later, once per request; it is how auto-save coalesces a
    // burst of changes into one write. Without a scheduler every change is saved at once.
    using Scheduler = std::function<void(std::chrono::milliseconds, std::function<void()>)>;

    explicit StoreManager(
        std::filesystem::path folder, Scheduler schedule = {},
        std::chrono::milliseconds autosave_delay = std::chrono::milliseconds(100));

    // The shared store of that name, loaded from disk on first use. A file that fails to parse
    // is moved aside (name + ".corrupt-<UTC time>"), never overwritten, and the caller gets an
    // error that names both files.
    Result<std::shared_ptr<Store>> open(std::string_view name);

    // Saves every store with unsaved changes (at exit).
    void flush_all();

    const std::filesystem::path& folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
    Scheduler schedule_;
    std::chrono::milliseconds autosave_delay_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Store>, std::less<>> stores_;
};

}  // namespace deskview
