// Self-update: the startup check, check_update_status and the install flow with its dialogs;
// each step becomes the update state, which the tray shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app.hpp"
#include "app_dialog.hpp"
#include "json.hpp"
#include "managed_state.hpp"
#include "result.hpp"
#include "update_state.hpp"
#include "updater_facility.hpp"

namespace murmel {

// The state as the pages read it: {"state": "checking" | "available" | "downloading" |
// "upToDate" | "failed" | "off"}, with "version" or "percent" where the state has one.
deskview::Json update_state_json(const UpdateState& state);

// The whole percent of one download, for the tray: computed in double precision as
// received / total x 100, truncated, limited to 0..255, and reported only when it rises.
class DownloadProgress {
  public:
    // Counts a received chunk; the percent to render when it rose above the last one shown.
    // Without a total nothing is ever rendered.
    std::optional<std::uint8_t> add(std::size_t length, std::optional<std::uint64_t> total);

  private:
    std::uint64_t received_ = 0;
    std::uint8_t shown_ = 0;
};

DialogContent update_available_dialog(const std::string& version, bool korean);
DialogContent update_ready_dialog(bool korean);
DialogContent update_error_dialog(bool korean);
// The update error when the installed folder is not one a release package installed.
DialogContent update_not_replaceable_dialog(bool korean);
// An installation the system's package manager owns is updated there, never by the app.
DialogContent update_from_package_manager_dialog(const std::string& version, bool korean);

// The executable lives where a package manager installs (under /usr) or in a folder this user
// cannot write, so the app must not replace it.
bool is_package_managed(const std::filesystem::path& executable);

// What the update flows use of the application; the app supplies the real ones.
struct UpdateServices {
    std::string running_version;
    bool self_updating = true;     // false: no release key or no endpoint in this build
    bool package_managed = false;  // see is_package_managed
    std::function<deskview::Result<std::unique_ptr<deskview::Updater>>()> obtain_updater;
    std::function<bool(const DialogContent&)> ask;  // true only when the user confirmed
    std::function<void(const std::string& event, const deskview::Json& payload)> emit;
    // Tells the pages each new update state, so that About shows what the tray shows.
    std::function<void(const UpdateState& state)> publish_state;
    std::function<void()> restart;
};

UpdateServices app_update_services(deskview::App& app);

// Checking, then Available (announced with update-available), UpToDate or Failed; UpdatesOff
// without a check in a build that does not update itself.
void run_startup_update_check(const deskview::StateRegistry& registry,
                              const UpdateServices& services);
// Checks again, asks, downloads and installs with progress in the tray, reports, restarts.
void run_update_install(const deskview::StateRegistry& registry, const UpdateServices& services);
// check_update_status: the offered version text, null when up to date, false when this build
// does not update itself, or the error. The check is the startup check's: its outcome becomes
// the update state, shown in the tray, and a failure is logged.
deskview::Result<deskview::Json> update_status(const deskview::StateRegistry& registry,
                                               const UpdateServices& services);

// Each trigger-update-install event starts one install flow on the blocking pool.
void listen_for_update_installs(deskview::App& app);
// The startup check, once, on the blocking pool.
void start_update_check(deskview::App& app);
// Registers check_update_status and update_state (the current state, as update_state_json).
void register_update_commands(deskview::App& app);

}  // namespace murmel
