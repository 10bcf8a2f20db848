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

class Store {
  public:
    using SaveRequest = std::function<void()>;

    Store(std::filesystem::path file, Json values, SaveRequest request_save);

    Json get(const std::string& key) const;  // null when absent
    bool has(const std::string& key) const;
    // Returns what the store no longer holds: the value it replaced, or value itself when that
    // was stored already. Freeing a list of thousands of records takes as long as parsing it,
    // so a caller on a busy thread can free it elsewhere.
    Json set(const std::string& key, Json value);
    bool remove(const std::string& key);
    void clear();
    void reset();  // back to the defaults (an empty object)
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

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    Json values_;
    bool dirty_ = false;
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
