// Launch at login through an XDG autostart entry.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "../../core/autostart_entry.hpp"
#include "../../core/store.hpp"
#include "../../core/xdg_dirs.hpp"
#include "app.hpp"
#include "autostart_facility.hpp"
#include "executable.hpp"

namespace deskview {
namespace {

namespace fs = std::filesystem;

// Returns a view into the caller's buffer, not a copy, so the result must not outlive that text.
// Blank input gives an empty view. Stripping \r lets a file with CRLF line endings match the same
// keys and values.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// An entry switched off by the user's session settings still exists on disk: desktops hide it
// with Hidden=true or X-GNOME-Autostart-enabled=false instead of deleting it.
bool entry_is_switched_off(std::istream& entry) {
    // Starts false so that keys ahead of the first group header are ignored.
    bool in_main_group = false;
    std::string line;
    while (std::getline(entry, line)) {
        const std::string_view text = trim(line);
        if (text.empty() || text.front() == '#') continue;
        if (text.front() == '[') {
            // Reassigned at each header, so a later group such as [Desktop Action New] turns
            // matching off again and its keys cannot switch the entry off.
            in_main_group = text == "[Desktop Entry]";
            continue;
        }
        if (!in_main_group) continue;
        // Splits at the first '=' only: "Hidden = true" gives the key "Hidden" and the value
        // "true" once both sides are trimmed.
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trim(text.substr(0, equals));
        const std::string_view value = trim(text.substr(equals + 1));
        // The comparison is case-sensitive, so "True" or "1" does not count as switched off.
        if (key == "Hidden" && value == "true") return true;
        if (key == "X-GNOME-Autostart-enabled" && value == "false") return true;
    }
    return false;
}

}  // namespace

AutostartManager::AutostartManager(fs::path entry, std::string name, fs::path exec,
                                   std::string icon)
    : entry_(std::move(entry)),
      name_(std::move(name)),
      exec_(std::move(exec)),
      icon_(std::move(icon)) {}

Result<bool> AutostartManager::is_enabled() const {
    std::error_code error;
    // A missing file leaves error clear and means plain "not enabled"; error is set when the check
    // itself fails, for instance on a parent folder that cannot be searched.
    if (!fs::exists(entry_, error)) {
        if (error) return make_error("cannot read " + entry_.string() + ": " + error.message());
        return false;
    }
    std::ifstream file(entry_);
    if (!file) return make_error("cannot read " + entry_.string() + ": " + std::strerror(errno));
    return !entry_is_switched_off(file);
}

Result<void> AutostartManager::enable() const {
    // The folder has to exist before the entry can be written into it, and a failure here is
    // returned before the entry is touched.
    if (auto folder = create_private_folder(entry_.parent_path()); !folder) return folder;
    return write_file_durably(entry_, autostart_entry_text(name_, exec_, icon_));
}

Result<void> AutostartManager::disable() const {
    // An entry that is already gone counts as success, so disabling twice is harmless. errno is
    // consulted only after unlink has failed.
    if (::unlink(entry_.c_str()) == 0 || errno == ENOENT) return {};
    return make_error("cannot remove " + entry_.string() + ": " + std::strerror(errno));
}

Result<Operations> install_autostart(App& app) {
    const OperationsRecorder recorder(app.commands());
    const fs::path& exec = installed_executable();
    if (exec.empty()) return make_error("cannot find the running executable");
    const AppConfig& config = app.config();
    // Shared ownership: each handler below captures its own copy of the pointer, which keeps the
    // manager alive as long as the handler.
    auto manager = std::make_shared<AutostartManager>(autostart_entry_path(config.identifier),
                                                      config.product_name, exec, config.identifier);
    app.state().manage(manager);

    // Whoever shows the state elsewhere (a tray check mark) hears of a page's change.
    const auto changed = [&app](const Result<void>& done, bool enabled) {
        // Emitted only after success, with the state that was requested rather than one read back
        // from disk. app is captured by reference and must outlive the handlers.
        if (done) app.emit(kAutostartChangedEvent, Json(enabled));
        return null_or_error(done);
    };
    app.commands().add_facility("autostart|enable", {}, [manager, changed](const auto&) {
        return changed(manager->enable(), true);
    });
    app.commands().add_facility("autostart|disable", {}, [manager, changed](const auto&) {
        return changed(manager->disable(), false);
    });
    app.commands().add_facility("autostart|is_enabled", {}, [manager](const auto&) -> Result<Json> {
        // Reads the disk on every call, so a change made in the desktop's own settings shows up
        // without a restart.
        auto enabled = manager->is_enabled();
        if (!enabled) return enabled.error();
        return Json(*enabled);
    });
    return recorder.added();
}

}  // namespace deskview
