// The user's own sounds: files imported into the app's data folder (copies named by their
// content) and the list of them in sounds.json, for pages to add, rename and remove and for the
// mixer to play.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../core/command_router.hpp"
#include "../core/json.hpp"
#include "../core/result.hpp"

namespace deskview {

class App;

// What the file chooser says, in the application's language when it is opened.
struct ChooserTexts {
    std::string files_title = "Add your own sounds";
    std::string folder_title = "Add the sounds of a folder";
    std::string accept = "_Add";
    std::string cancel = "_Cancel";
    std::string filter = "Sound files";
};

struct SoundsSettings {
    // The integrated loudness (EBU R128, LUFS) each sound's gain brings it to.
    double target_lufs = -23.0;
    // Asked each time the chooser opens; none: the English texts.
    std::function<ChooserTexts()> chooser_texts;
};

// sounds|list, sounds|import {paths}, sounds|choose {folders} (GTK's native file chooser,
// modal to the calling window), sounds|rename {id, name}, sounds|remove {id}. Imports decode
// off the main thread, one at a time. Events to every page: "sounds-changed" {sounds, removed}
// after any change, "sounds-import-progress" {path, index, total, fraction} while a file decodes.
Result<Operations> install_sounds(App& app, SoundsSettings settings = {});

// The same import as sounds|import, for the application itself (a command line's paths);
// done gets the report on the main thread. An error when the facility is not installed.
Result<void> import_own_sounds(App& app, std::vector<std::string> paths,
                               std::function<void(const Json& report)> done);

// What the mixer plays for an own sound's id: its copy and its gain in dB.
struct OwnSoundSource {
    std::filesystem::path file;
    double gain_db = 0;
};
Result<OwnSoundSource> own_sound_source(App& app, const std::string& id);

}  // namespace deskview
