/*
 * Holds the rules for the user's imported sounds: limits, names, ids, gains and the stored list.
 * parse_sound_list hands each entry to parse_sound and gives up the whole list at the first bad
 * one; serialize_sound_list writes the fields that parse_sound requires. Text is handled in two
 * ways, both built on sequence_length: clean_text repairs a file's name, while checked_name
 * refuses what it does not accept. sound_json and list_json build a shorter form, which is not
 * meant to be read back by the parser.
 */
#include "own_sounds.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace deskview {

namespace {

// Compares with fixed characters, so bytes from 0x80 up, which may be part of a UTF-8 character,
// are not taken for space in any locale.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Returns a view into the caller's text, which has to outlive it.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// The length of the UTF-8 sequence starting at text[at], 0 when it is not a valid one.
std::size_t sequence_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    if (lead < 0x80) return 1;
    // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only begin overlong ones, so
    // they end in the last branch, as 0xF5 and above do.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return 0;
    // A sequence cut off by the end of the text is refused here, before the loop reads its bytes.
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
    // Single bytes have returned already, so a second byte exists.
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if (lead == 0xE0 && second < 0xA0) return 0;  // overlong
    if (lead == 0xED && second > 0x9F) return 0;  // surrogate
    if (lead == 0xF0 && second < 0x90) return 0;  // overlong
    if (lead == 0xF4 && second > 0x8F) return 0;  // past U+10FFFF
    return length;
}

// Text as valid UTF-8 without control characters: file names are bytes, and JSON holds text.
std::string clean_text(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = sequence_length(text, at);
        if (length == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            // Skips one byte, not the length the lead byte promised, so valid text right after it
            // is kept: E2 82 41 becomes two replacement characters and "A".
            ++at;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[at]);
        // A control character becomes a space instead of vanishing, so "a", tab, "b" stays two
        // words.
        out += (length == 1 && (c < 0x20 || c == 0x7F)) ? std::string_view(" ")
                                                        : text.substr(at, length);
        at += length;
    }
    return out;
}

std::size_t characters(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // Counts the bytes that are not continuation bytes, one per code point: the two bytes C3
        // A9 count once.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The first `count` characters of valid UTF-8.
std::string first_characters(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t seen = 0; at < text.size(); ++at) {
        // Stops at the lead byte of the character after the last one wanted, so none is split.
        // With count 2, the bytes 61 C3 A9 62 are cut at index 3, before 62.
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == count) break;
    }
    return std::string(text.substr(0, at));
}

// Upper-case digits are refused, so one hash has one spelling and can be compared as text.
bool is_hex(std::string_view text, std::size_t length) {
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

Result<OwnSound> parse_sound(const Json& entry) {
    if (!entry.is_object()) return make_error("an entry is not an object");
    const auto text = [&entry](const char* key) -> const std::string* {
        auto it = entry.find(key);
        // Points into entry without a copy. A missing key and a value of another type both give
        // nullptr.
        return it != entry.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
    };
    const auto number = [&entry](const char* key) -> std::optional<double> {
        auto it = entry.find(key);
        if (it == entry.end() || !it->is_number()) return std::nullopt;
        return it->get<double>();
    };
    const std::string* id = text("id");
    const std::string* name = text("name");
    const std::string* file = text("file");
    const std::string* sha = text("sha256");
    const std::string* added = text("addedAt");
    const auto gain = number("gainDb");
    const auto loudness = number("loudnessLufs");
    const auto duration = number("durationSeconds");
    const auto bytes = number("bytes");
    // Tests whether the numbers are present, not their values: a gain of 0 dB is accepted.
    if (!id || !name || !file || !sha || !added || !gain || !loudness || !duration || !bytes)
        return make_error("an entry lacks a field");
    // The file name decides what the mixer opens: only the name an import gives is taken.
    if (!is_hex(*sha, 64) || *id != own_sound_id(*sha) ||
        (*file != *sha && *file != *sha + "." + copy_extension(*file)))
        return make_error("an entry names another file than its content's");
    // By now the file is the hash alone or the hash, a dot and what copy_extension keeps, so it
    // has no folder part.
    OwnSound sound;
    sound.id = *id;
    sound.name = *name;
    sound.file = *file;
    sound.sha256 = *sha;
    sound.gain_db = *gain;
    sound.loudness_lufs = *loudness;
    sound.duration_seconds = *duration;
    // A negative count becomes 0, as converting a negative double to an unsigned integer is
    // undefined.
    sound.bytes = static_cast<std::uint64_t>(std::max(0.0, *bytes));
    sound.added_at = *added;
    return sound;
}

}  // namespace

const OwnSound* OwnSoundList::find(std::string_view id) const {
    // The pointer returned leads into sounds and is no longer valid once the vector grows or the
    // entry is erased.
    auto it = std::find_if(sounds.begin(), sounds.end(),
                           [id](const OwnSound& sound) { return sound.id == id; });
    return it == sounds.end() ? nullptr : &*it;
}

const char* failure_reason(ImportFailure failure) {
    switch (failure) {
        case ImportFailure::TooBig:
            return "too_big";
        case ImportFailure::TooLong:
            return "too_long";
        case ImportFailure::NoAudio:
            return "no_audio";
        case ImportFailure::Undecodable:
            return "undecodable";
        case ImportFailure::Missing:
            return "missing";
        case ImportFailure::Limit:
            return "limit";
        case ImportFailure::UnreadableList:
            return "unreadable_list";
        case ImportFailure::Io:
            return "io";
    }
    // Reached only by a value outside the cases. Without a default label, a compiler can warn
    // about a new failure that has no text.
    return "io";
}

std::optional<ImportFailure> exceeded_limit(std::uint64_t bytes, std::optional<double> seconds,
                                            std::size_t count) {
    // The first limit exceeded is the one reported, so a file that is too big says so even when
    // the list is full. An unknown duration skips its check. count is the number of sounds before
    // the new one, so a count equal to the maximum is refused.
    if (bytes > kOwnSoundMaxBytes) return ImportFailure::TooBig;
    if (bytes == 0) return ImportFailure::NoAudio;
    if (seconds && *seconds > kOwnSoundMaxSeconds) return ImportFailure::TooLong;
    if (count >= kOwnSoundsMax) return ImportFailure::Limit;
    return std::nullopt;
}

std::string own_sound_id(std::string_view sha256_hex) {
    // The same content gets the same id. parse_sound works the id out again, so another prefix or
    // length here would make it refuse the entries already stored.
    return "custom-" + std::string(sha256_hex.substr(0, 12));
}

std::string name_from_file(const std::filesystem::path& path) {
    // Cleaned before it is cut, because first_characters needs valid UTF-8.
    const std::string name = clean_text(trimmed(path.stem().string()));
    const std::string cut = first_characters(trimmed(name), kOwnSoundNameMax);
    // Trimmed again, as the cut may end just after a space. A name made only of control characters
    // is empty by now and becomes "Sound".
    const std::string_view result = trimmed(cut);
    return result.empty() ? "Sound" : std::string(result);
}

std::string copy_extension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // Drops the dot: "Song.MP3" gives "mp3". An extension that is too long or holds another
    // character gives an empty string, not a shortened one.
    if (!extension.empty()) extension.erase(0, 1);
    if (extension.empty() || extension.size() > 8) return "";
    for (char& c : extension) {
        // The cast is needed because isalnum and tolower are undefined for a negative char.
        if (!std::isalnum(static_cast<unsigned char>(c))) return "";
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

Result<std::string> checked_name(std::string_view name) {
    const std::string_view cut = trimmed(name);
    if (cut.empty()) return make_error("A name cannot be empty");
    for (std::size_t at = 0; at < cut.size();) {
        const std::size_t length = sequence_length(cut, at);
        if (length == 0) return make_error("A name must be text");
        if (length == 1 && (static_cast<unsigned char>(cut[at]) < 0x20 || cut[at] == 0x7F))
            return make_error("A name cannot hold control characters");
        at += length;
    }
    // Counted after the loop, because the count is right only for valid UTF-8. Spaces trimmed from
    // the ends do not count toward the limit.
    if (characters(cut) > kOwnSoundNameMax)
        return make_error("A name holds at most " + std::to_string(kOwnSoundNameMax) +
                          " characters");
    return std::string(cut);
}

double loudness_gain_db(double target_lufs, double loudness_lufs) {
    // For a target of -20 and a loudness of -14 the gain is -6 dB; a quieter sound gets a positive
    // one.
    return target_lufs - loudness_lufs;
}

double peak_limited_gain_db(double gain_db, double peak) {
    // Silence has no peak to limit, and the division below would fail for 0. Written this way the
    // test also catches NaN.
    if (!(peak > 0)) return gain_db;
    // A peak at half the ceiling leaves 6.02 dB of room: a wanted 10 dB is lowered to that, and 4
    // dB stays. A peak above the ceiling makes the room negative, so the sound is turned down even
    // for a gain of 0.
    const double room_db = 20.0 * std::log10(kOwnSoundPeakCeiling / peak);
    return std::min(gain_db, room_db);
}

Result<OwnSoundList> parse_sound_list(std::string_view text) {
    auto parsed = parse_json(text);
    if (!parsed) return parsed.error();
    const Json& root = *parsed;
    if (!root.is_object()) return make_error("not an object");
    auto sounds = root.find("sounds");
    if (sounds == root.end() || !sounds->is_array()) return make_error("no list of sounds");
    OwnSoundList list;
    for (const Json& entry : *sounds) {
        auto sound = parse_sound(entry);
        if (!sound) return sound.error();
        // Ids come from the content, so this also refuses the same file listed under two names.
        if (list.find(sound->id) != nullptr) return make_error("an id is listed twice");
        list.sounds.push_back(std::move(*sound));
    }
    // The key may be absent, which leaves the map empty; present with another type, it fails the
    // whole list.
    if (auto removed = root.find("removed"); removed != root.end()) {
        if (!removed->is_object()) return make_error("the removed sounds are not an object");
        for (const auto& [id, name] : removed->items()) {
            if (!name.is_string()) return make_error("a removed sound has no name");
            list.removed[id] = name.get<std::string>();
        }
    }
    return list;
}

std::string serialize_sound_list(const OwnSoundList& list) {
    // Made an array explicitly, so an empty list is written as [] and not as null, which
    // parse_sound_list would refuse. The object for removed below follows the same rule.
    Json sounds = Json::array();
    for (const OwnSound& sound : list.sounds) {
        sounds.push_back(Json{{"id", sound.id},
                              {"name", sound.name},
                              {"file", sound.file},
                              {"sha256", sound.sha256},
                              {"gainDb", sound.gain_db},
                              {"loudnessLufs", sound.loudness_lufs},
                              {"durationSeconds", sound.duration_seconds},
                              {"bytes", sound.bytes},
                              {"addedAt", sound.added_at}});
    }
    Json removed = Json::object();
    for (const auto& [id, name] : list.removed) removed[id] = name;
    return Json{{"version", 1}, {"sounds", std::move(sounds)}, {"removed", std::move(removed)}}
               .dump(2) +
           "\n";
}

// Leaves out the file, the hash, the loudness and the size.
Json sound_json(const OwnSound& sound) {
    return Json{{"id", sound.id},
                {"name", sound.name},
                {"gainDb", sound.gain_db},
                {"durationSeconds", sound.duration_seconds},
                {"addedAt", sound.added_at}};
}

Json list_json(const OwnSoundList& list) {
    Json sounds = Json::array();
    for (const OwnSound& sound : list.sounds) sounds.push_back(sound_json(sound));
    Json removed = Json::object();
    for (const auto& [id, name] : list.removed) removed[id] = name;
    return Json{{"sounds", std::move(sounds)}, {"removed", std::move(removed)}};
}

std::string display_text(std::string_view text) {
    // Does not trim or shorten, unlike name_from_file.
    return clean_text(text);
}

}  // namespace deskview
