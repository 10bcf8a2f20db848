// The user's own sounds: the list kept in sounds.json, the limits an import keeps to, and the
// gain that brings a sound to the level of the app's own loops.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json.hpp"
#include "result.hpp"

namespace deskview {

// The largest file an import takes, the longest audio and the most own sounds: a sound is
// decoded whole into memory to loop, and half an hour of stereo is about 300 MB of samples.
inline constexpr std::uint64_t kOwnSoundMaxBytes = 200ULL * 1000 * 1000;
inline constexpr double kOwnSoundMaxSeconds = 30 * 60;
inline constexpr std::size_t kOwnSoundsMax = 100;
// A name is trimmed and then holds 1 to this many characters.
inline constexpr std::size_t kOwnSoundNameMax = 80;
// The loudest sample a sound's gain may lead to: -1 dBFS.
inline constexpr double kOwnSoundPeakCeiling = 0.891250938;

struct OwnSound {
    std::string id;    // "custom-" + the first 12 hex digits of sha256
    std::string name;  // as the user calls it
    std::string file;  // the copy's file name in the sounds folder
    std::string sha256;
    double gain_db = 0;
    double loudness_lufs = 0;
    double duration_seconds = 0;
    std::uint64_t bytes = 0;
    std::string added_at;  // ISO 8601 with the offset
};

struct OwnSoundList {
    std::vector<OwnSound> sounds;                // in the order they were added
    std::map<std::string, std::string> removed;  // id -> the name it had when removed

    const OwnSound* find(std::string_view id) const;
};

// Why an import of one file failed; the names are those the page and the command line see.
enum class ImportFailure {
    TooBig,
    TooLong,
    NoAudio,
    Undecodable,
    Missing,
    Limit,
    UnreadableList,
    Io
};
const char* failure_reason(ImportFailure failure);

// The first limit a file of `bytes` with `seconds` of audio would pass, added to a list of
// `count` own sounds; none when it fits. Seconds unknown yet (before decoding) checks the rest.
std::optional<ImportFailure> exceeded_limit(std::uint64_t bytes, std::optional<double> seconds,
                                            std::size_t count);

// "custom-" + the first 12 digits of a hex SHA-256.
std::string own_sound_id(std::string_view sha256_hex);
// A sound's name from its file's: the stem, trimmed and cut to the longest name.
std::string name_from_file(const std::filesystem::path& path);
// The copy's extension: the original's in lower case when it is a plain one (letters and
// digits, 1 to 8 of them), else none; it never changes where the copy goes.
std::string copy_extension(const std::filesystem::path& path);
// A name as the user typed it, trimmed; an error unless it then holds 1 to 80 characters.
Result<std::string> checked_name(std::string_view name);

// The gain in dB that brings a sound measured at loudness_lufs to target_lufs.
double loudness_gain_db(double target_lufs, double loudness_lufs);
// gain_db lowered, where needed, so that a sound whose loudest sample is `peak` (0..1 of full
// scale) stays under the peak ceiling.
double peak_limited_gain_db(double gain_db, double peak);

// sounds.json. Parsing is strict about the shape: what is not an object with a "sounds" list of
// complete entries is unreadable.
Result<OwnSoundList> parse_sound_list(std::string_view text);
std::string serialize_sound_list(const OwnSoundList& list);
// The list as pages see it: { sounds: [{ id, name, gainDb, durationSeconds, addedAt }], removed }.
Json sound_json(const OwnSound& sound);
Json list_json(const OwnSoundList& list);
// Text from outside (a file name, a path) as valid UTF-8 without control characters.
std::string display_text(std::string_view text);

}  // namespace deskview
