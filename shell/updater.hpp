// The update state shown in the tray and its rendering in the tray language.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "managed_state.hpp"

namespace murmel {

struct UpdateChecking {};
struct UpdateAvailable {
    std::string version;
};
struct UpdateDownloading {
    std::uint8_t percent = 0;
};
struct UpdateUpToDate {
    std::string version;
};
struct UpdateFailed {};

using UpdateState =
    std::variant<UpdateChecking, UpdateAvailable, UpdateDownloading, UpdateUpToDate, UpdateFailed>;

// What the Update status and Check for Updates items show for a state.
struct UpdateTexts {
    std::string status;
    std::optional<std::string> action;   // nullopt: the action label stays as it is
    std::optional<bool> action_enabled;  // nullopt: unchanged
};

UpdateTexts update_texts(const UpdateState& state, bool korean);

// Stores the state in TrayMenuState and renders it; does nothing before TrayMenuState exists.
// A language change during rendering is caught by rendering again in the new language.
void apply_update_state(const deskview::StateRegistry& registry, UpdateState state);

}  // namespace murmel
