// The application handle: windows by label, managed state, main-thread dispatch, the async
// runtime, commands, events and the installed facilities. GTK 3 + WebKitGTK 4.1 backend.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../core/asset_table.hpp"
#include "../core/async_runtime.hpp"
#include "../core/capability.hpp"
#include "../core/command_router.hpp"
#include "../core/event_bus.hpp"
#include "../core/managed_state.hpp"
#include "../core/result.hpp"
#include "window.hpp"

namespace deskview {

// Reported to pages by app|framework_version.
inline constexpr const char* kFrameworkVersion = "0.1.0";

struct AppConfig {
    std::string product_name;  // "Murmel"
    std::string version;       // "0.4.5"
    std::string identifier;    // reverse-domain id; names the data, log and autostart files
    std::string scheme;        // custom URI scheme of the app's own origin: <scheme>://localhost
    std::string content_security_policy;
    std::vector<WindowConfig> windows;  // created in this order, before setup runs
    std::vector<Capability> capabilities;
    std::vector<std::string> opener_scope;  // glob patterns, e.g. "https://*"
    AssetTable assets;
    // WebDriver automation of the main window, the first in `windows` (test builds only).
    bool automation = false;
};

class App {
  public:
    // Initialises GTK (forcing the X11 backend) and the web context. Fails without a display.
    static Result<std::unique_ptr<App>> create(AppConfig config);
    virtual ~App() = default;

    virtual const AppConfig& config() const = 0;
    virtual StateRegistry& state() = 0;
    virtual CommandRouter& commands() = 0;
    virtual EventBus& events() = 0;
    virtual AsyncRuntime& runtime() = 0;

    // Main thread only.
    virtual Window* window(std::string_view label) = 0;
    virtual Result<Window*> create_window(const WindowConfig& config) = 0;

    // Rule for close requests: return true to keep the window (the rule may hide it instead).
    virtual void on_close_requested(std::function<bool(Window&)> rule) = 0;

    // Runs fn on the main thread (at once when already there, else queued). False when the
    // event loop has ended and fn will never run.
    virtual bool run_on_main(std::function<void()> fn) = 0;
    // Runs fn on the main thread once delay has passed, unless the event loop ends first.
    // Main thread only.
    virtual void run_after(std::chrono::milliseconds delay, std::function<void()> fn) = 0;

    // Emits to every page that listens and to the shell's listeners. Any thread.
    virtual void emit(const std::string& event, const Json& payload) = 0;
    // Emits to the page of one window only, when it listens; shell listeners are not called.
    // An unknown label drops the event. Any thread.
    virtual void emit_to(const std::string& label, const std::string& event,
                         const Json& payload) = 0;

    // Like emit, for news that must not be lost while no page listens yet (a page still
    // loading): the last payload is then kept and delivered to the first page that starts
    // listening to the event, once. Any thread.
    virtual void emit_until_heard(const std::string& event, const Json& payload) = 0;

    // Receives the URLs that pages open in a new window (target=_blank, window.open, a
    // Ctrl-click on a link elsewhere); they never load in the app. Installed by the opener.
    // Without a handler such URLs are dropped. Main thread.
    virtual void set_external_url_handler(std::function<void(const std::string&)> handler) = 0;

    // Called on the main thread when run is finishing (after the event loop, or after a
    // failed setup), before run returns and before a restart replaces the process, in the
    // order registered: the place to save state.
    virtual void on_exit(std::function<void()> listener) = 0;

    // Creates the configured windows, runs setup on the main thread, then the event loop until
    // exit. A failing setup ends run with its error before the loop starts. Returns the exit
    // status that exit() asked for; the loop also ends (status 0) when the last window is
    // destroyed. Once the loop has ended, the async runtime is shut down; tasks still blocked
    // after a few seconds are abandoned rather than waited for.
    virtual Result<int> run(std::function<Result<void>(App&)> setup) = 0;

    // Ends the event loop with the status; every window is destroyed on the way out. Any thread.
    virtual void exit(int status) = 0;
    // Ends the event loop and starts the executable again (the installed version: the path
    // it was started from, with the same arguments). The new image replaces the process at
    // the end of run, after the exit listeners; run does not return then.
    virtual void restart() = 0;
};

}  // namespace deskview
