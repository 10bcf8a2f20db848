// The user's own sounds on disk: copies named by their content in <data>/sounds/ and the list
// in <data>/sounds.json. Imports, renames and removals read the list first and write it whole
// (a temporary file, synced, renamed); a list that cannot be read is kept aside and never
// written over. Any thread; changes take turns.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "../../../core/json.hpp"
#include "../../../core/own_sounds.hpp"
#include "../../../core/result.hpp"
#include "sound_analysis.hpp"

namespace deskview {

struct ImportReport {
    struct Failed {
        std::string path;
        ImportError error;
    };
    std::vector<OwnSound> added;
    std::vector<OwnSound> already;
    std::size_t skipped = 0;  // files of a folder that are not audio
    std::vector<Failed> failed;

    Json to_json() const;
};

// A file of the import decoding: its place in the import (1..total) and how far it is.
using ImportProgress = std::function<void(const std::string& path, std::size_t index,
                                          std::size_t total, double fraction)>;

class SoundLibrary {
  public:
    // folder: the app's data folder. target_lufs: the level every sound's gain aims at.
    SoundLibrary(std::filesystem::path folder, double target_lufs);

    std::filesystem::path list_file() const { return folder_ / "sounds.json"; }
    std::filesystem::path sounds_folder() const { return folder_ / "sounds"; }

    // An unreadable list is an error that says where it was kept.
    Result<OwnSoundList> list();
    // Where sound's copy is.
    std::filesystem::path copy_of(const OwnSound& sound) const {
        return sounds_folder() / sound.file;
    }

    // Imports each path: a file as it is, a folder's audio files (not those of its subfolders).
    ImportReport import(const std::vector<std::string>& paths, const ImportProgress& progress = {},
                        const std::stop_token& stop = {});
    Result<OwnSound> rename(const std::string& id, const std::string& name);
    // The removed sound's id and name; its copy is deleted and its name kept in `removed`.
    Result<std::pair<std::string, std::string>> remove(const std::string& id);

  private:
    Result<OwnSoundList> read_list_locked();
    Result<void> write_list_locked(const OwnSoundList& list);
    std::optional<ImportError> import_file(const std::filesystem::path& path, std::size_t index,
                                           std::size_t total, const ImportProgress& progress,
                                           const std::stop_token& stop, ImportReport& report);

    std::filesystem::path folder_;
    double target_lufs_;
    std::mutex import_mutex_;                // one import at a time
    std::mutex list_mutex_;                  // held from reading the list to writing it
    std::optional<std::string> kept_aside_;  // the unreadable list's copy, made once
};

// The files a folder's import takes, by name, and how many it skips as not audio.
struct FolderFiles {
    std::vector<std::filesystem::path> audio;
    std::size_t skipped = 0;
};
FolderFiles audio_files_in(const std::filesystem::path& folder);

}  // namespace deskview
