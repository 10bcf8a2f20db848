// Facilities that pages reach through the bridge and the app reaches natively. Installing one
// registers its operations ("store|get", ...) and its state in the app.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stop_token>
#include <string>

#include "../core/decoded_loop.hpp"
#include "../core/log.hpp"
#include "../core/result.hpp"

namespace deskview {

class App;
struct AppConfig;

// Key-value store in $XDG_DATA_HOME/<identifier>/ (store|load, get, set, has, delete, clear,
// reset, keys, values, entries, length, reload, save). Stores are saved at exit.
Result<void> install_store(App& app);

// Log facility (log|log for pages) writing to $XDG_STATE_HOME/<identifier>/logs/<product>.log.
Result<void> install_log_facility(App& app, LogLevel min_level, std::size_t max_file_bytes);
// The settings of that log, for a start that ends before the app exists.
LogSettings app_log_settings(const AppConfig& config, LogLevel min_level,
                             std::size_t max_file_bytes);

// Launch at login through an XDG autostart entry (autostart|enable, disable, is_enabled),
// named and drawn like the application's desktop entry: the product name and the theme icon
// named after the identifier.
// Registers an AutostartManager in the app's state.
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
Result<void> install_autostart(App& app);
// Emitted with the new state (a boolean) after autostart|enable or autostart|disable succeed.
inline constexpr const char* kAutostartChangedEvent = "deskview://autostart-changed";

// Opener: opener|open_url within the configured scope, opener|reveal_item for absolute paths.
// Links a page opens in a new window go through the same scope.
Result<void> install_opener(App& app);

// Hands a URI to the desktop's default handler for its scheme (no shell involved).
using UriLauncher = std::function<Result<void>(const std::string& uri)>;
Result<void> launch_default_for_uri(const std::string& uri);
// The opener with another launcher, so tests can watch what would be opened.
Result<void> install_opener_with_launcher(App& app, const UriLauncher& launch);

// System-wide shortcuts (shortcut|register, unregister, unregister_all, is_registered,
// session_type).
// A fired shortcut is delivered to the page that registered it; a held key fires once.
Result<void> install_shortcuts(App& app);

// HTTP client facility with an empty scope: every request is refused.
Result<void> install_http(App& app);

// The ambient mixer (mixer|load, unload, play, stop, gain, resume, suspend, close): loops of
// the app's assets decoded into memory and mixed natively into one audio output. It belongs to
// the page that drives it: when that page starts loading a new document or the app ends, the
// mixer closes (voices stopped, loops freed, output torn down).
Result<void> install_mixer(App& app);
// The mixer with another decoder, so tests can load without decoding real files. The decoder
// runs on the app's blocking pool; a stop on its token means nobody wants the loop any more.
using LoopDecoder =
    std::function<Result<DecodedLoop>(std::span<const std::uint8_t> encoded, std::stop_token stop)>;
// The most sound files the mixer holds decoded or decoding at once, every loop the page offers;
// a load of one more is refused.
inline constexpr std::size_t kMixerLoopsHeld = 18;
Result<void> install_mixer_with_decoder(App& app, LoopDecoder decode,
                                        std::size_t loops_held = kMixerLoopsHeld);

// Application queries (app|version, app|name, app|identifier, app|framework_version) and the
// window operations (window|...) and events (event|emit, event|listen, ...) of the bridge.
// Installed by App::create itself.

}  // namespace deskview
