/*
 * Builds a lookup from sound id to display name in layers, each replacing names set by the one
 * before: built-in labels, then removed own sounds, then the current list. sound_names_in() reads
 * the list from disk and passes it to the constructor that does the layering. Input that cannot be
 * used is skipped rather than reported, so callers get a usable lookup in any case.
 */
#include "sound_names.hpp"

#include <fstream>
#include <iterator>
#include <utility>

namespace murmel {

using deskview::Json;

namespace {

// The page's catalogue (ui/player/catalog.ts) in the same order; its labels are shown as
// they are in every interface language.
constexpr std::pair<const char*, const char*> kBuiltIn[] = {
    {"stream", "Stream"},
    {"fire", "Fire"},
    {"rain", "Rain"},
    {"wind", "Wind"},
    {"waves", "Waves"},
    {"forest", "Forest"},
    {"night", "Night"},
    {"thunder", "Thunder"},
    {"train", "Train"},
    {"flight", "Flight"},
    {"keyboard", "Keyboard"},
    {"glass-fruit", "Glass Fruit"},
    {"cafe", "Cafe"},
    {"pink-noise", "Pink Noise"},
    {"white-noise", "White Noise"},
    {"brown-noise", "Brown Noise"},
    {"leaves", "Leaves"},
    {"dripping", "Dripping"},
};

constexpr const char* kOwnSoundsFile = "sounds.json";

}  // namespace

SoundNames::SoundNames() {
    for (const auto& [id, label] : kBuiltIn) names_.emplace(id, label);
}

// The delegated constructor runs first, so the built-in labels are there even when the list is
// rejected at once.
SoundNames::SoundNames(const Json& own_sounds) : SoundNames() {
    if (!own_sounds.is_object()) return;
    // A removed sound's last name first: a sound imported again is named by the list.
    if (auto removed = own_sounds.find("removed");
        removed != own_sounds.end() && removed->is_object()) {
        for (const auto& [id, name] : removed->items())
            if (name.is_string()) names_.insert_or_assign(id, name.get<std::string>());
    }
    if (auto sounds = own_sounds.find("sounds"); sounds != own_sounds.end() && sounds->is_array()) {
        for (const Json& sound : *sounds) {
            if (!sound.is_object()) continue;
            auto id = sound.find("id");
            auto name = sound.find("name");
            // Both fields must be strings before get() is called below; one bad entry costs only
            // itself.
            if (id == sound.end() || name == sound.end() || !id->is_string() || !name->is_string())
                continue;
            // If an id is listed twice, the later name stays.
            names_.insert_or_assign(id->get<std::string>(), name->get<std::string>());
        }
    }
}

std::string SoundNames::name(const std::string& id) const {
    auto found = names_.find(id);
    return found == names_.end() ? id : found->second;
}

SoundNames sound_names_in(const std::filesystem::path& folder) {
    std::ifstream file(folder / kOwnSoundsFile, std::ios::binary);
    if (!file) return {};
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    auto parsed = deskview::parse_json(text);
    if (!parsed) return {};
    // Valid JSON that is not an object also ends with the built-in names, through the
    // constructor's own check.
    return SoundNames(*parsed);
}

}  // namespace murmel
