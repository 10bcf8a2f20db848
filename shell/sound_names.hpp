// The names a person knows the sounds by, for what leaves the app (an export): the built-in
// loops' labels, and the own sounds' names from their list in the data folder.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "json.hpp"

namespace murmel {

class SoundNames {
  public:
    // The built-in loops only.
    SoundNames();
    // With the own sounds of a list as sounds.json holds it ({sounds: [{id, name}], removed:
    // {id: last name}}); anything else in it is ignored.
    explicit SoundNames(const deskview::Json& own_sounds);

    // The name of id: a built-in label, an own sound's name (or its last one when it was
    // removed), else the id itself.
    std::string name(const std::string& id) const;

  private:
    std::map<std::string, std::string, std::less<>> names_;
};

// The names with the own sounds of folder/sounds.json; a list that is missing or cannot be
// read gives the built-in names only (own sounds then show as their ids).
SoundNames sound_names_in(const std::filesystem::path& folder);

}  // namespace murmel
