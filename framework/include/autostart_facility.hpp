// Launch at login through an XDG autostart entry.
#pragma once

#include <filesystem>
#include <string>

#include "../core/command_router.hpp"
#include "../core/result.hpp"

namespace deskview {

class App;

// The entry is named and drawn like the application's desktop entry: the product name and the
// theme icon named after the identifier.
class AutostartManager {
  public:
    // icon: the theme icon the entry names (none when empty).
    explicit AutostartManager(std::filesystem::path entry, std::string name,
                              std::filesystem::path exec, std::string icon = {});
    Result<bool> is_enabled() const;
    Result<void> enable() const;
    Result<void> disable() const;

  private:
    std::filesystem::path entry_;
    std::string name_;
    std::filesystem::path exec_;
    std::string icon_;
};

// autostart|enable, disable, is_enabled; registers an AutostartManager in the app's state.
Result<Operations> install_autostart(App& app);
// Emitted with the new state (a boolean) after autostart|enable or autostart|disable succeed.
inline constexpr const char* kAutostartChangedEvent = "deskview://autostart-changed";

}  // namespace deskview
