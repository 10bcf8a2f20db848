/*
 * Runs the application on GTK and WebKitGTK: create() opens the display, the constructor wires
 * pages to commands and events, and run() opens the configured windows, calls the setup function
 * and drives the main loop until the app quits. Calls that may come from elsewhere are posted to
 * main_, so window state is touched from main-loop tasks. A destroyed window moves from windows_
 * to retired_ and is freed from an idle callback. Ending goes through quit_loop, which acts once;
 * run() then calls the exit listeners, closes main_, stops the runtime and, if asked, executes the
 * program again.
 */
#include "app_gtk.hpp"

#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "../../core/log.hpp"
#include "../../core/xdg_dirs.hpp"
#include "executable.hpp"
#include "scheme.hpp"
#ifdef DESKVIEW_TEST_CERTIFICATE_ENV
#include "test_certificate.hpp"
#endif

namespace deskview {
namespace {

constexpr auto kRuntimeShutdownGrace = std::chrono::seconds(5);

std::string origin_of(const AppConfig& config) {
    return config.scheme + "://localhost";
}

// The arguments this process was started with, for a restart.
std::vector<std::string> own_arguments() {
    // Each argument ends in a NUL byte. "a\0--x\0" gives "a" from 0 to 1, then "--x" from 2 to 5,
    // and start = 6 ends the loop. An empty argument between two NULs is kept, so positions do not
    // shift on a restart.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        // Text without a final NUL still counts as an argument; start then passes the end and the
        // loop stops.
        if (end == std::string::npos) end = all.size();
        args.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

struct ApplicationInfoDeleter {
    void operator()(WebKitApplicationInfo* info) const { webkit_application_info_unref(info); }
};

GObjectPtr<WebKitWebContext> make_context(const AppConfig& config) {
    const auto data = xdg_data_home() / config.identifier / "webview";
    const auto cache =
        std::filesystem::path(g_get_user_cache_dir()) / config.identifier / "webview";
    // The manager carries the directories and must exist before the context, which takes it at
    // construction. The nullptr ends the property list.
    GObjectPtr<WebKitWebsiteDataManager> manager(WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(),
                     "base-cache-directory", cache.c_str(), nullptr)));
    auto context = GObjectPtr<WebKitWebContext>(
        webkit_web_context_new_with_website_data_manager(manager.get()));
    // The app shows a handful of its own pages from memory: the browser-sized memory and disk
    // caches of the default model keep resources nothing loads a second time.
    webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return context;
}

}  // namespace

Result<std::unique_ptr<App>> App::create(AppConfig config) {
    // Window placement and key grabs need X11; under Wayland this runs on XWayland.
    setenv("GDK_BACKEND", "x11", 1);
    // GDK reads GDK_BACKEND when it opens the display, so the variable has to be set before this
    // call. Unlike gtk_init, the check variant returns on failure instead of ending the process.
    if (!gtk_init_check(nullptr, nullptr)) {
        return make_error("no display: GTK could not open an X11 display (is DISPLAY set?)");
    }
    if (config.scheme.empty()) return make_error("the app's URI scheme is not set");
    std::unique_ptr<App> app = std::make_unique<GtkApp>(std::move(config));
    return app;
}

// The initialisers read config_, not the parameter, which has been moved from; config_ must
// therefore stay declared ahead of the members built from it. The restart arguments and executable
// path are recorded here, at start, and not looked up again when a restart is asked for.
GtkApp::GtkApp(AppConfig config)
    : config_(std::move(config)),
      commands_(Permissions(config_.capabilities)),
      runtime_(std::make_unique<AsyncRuntime>()),
      context_(make_context(config_)),
      policies_(
          webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr)),
      restart_argv_(own_arguments()),
      restart_executable_(installed_executable().string()) {
    register_asset_scheme(context_.get(), config_.scheme, config_.assets,
                          config_.content_security_policy);
    host_.context = context_.get();
    host_.policies = policies_.get();
    host_.main = &main_;
    // The label tells the router which window is calling; note that dispatch takes it after the
    // command and its arguments.
    host_.command = [this](const std::string& label, const std::string& cmd, Json args,
                           const Reply& reply) {
        commands_.dispatch(cmd, std::move(args), label, reply);
    };
    host_.open_external = [this](const std::string& url) {
        if (external_url_handler_) {
            external_url_handler_(url);
        } else {
            log(LogLevel::Warn, "app", "no opener installed; dropped " + url);
        }
    };
    // The task copies the event and payload because it runs after emit has returned. It lists the
    // windows when it runs, so one created in between gets the event too.
    events_.set_page_sink([this](const std::string& event, const Json& payload) {
        main_.post([this, event, payload] {
            for (GtkWindowImpl* window : windows())
                window->web_view().dispatch_event(event, payload);
        });
    });
#ifdef DESKVIEW_TEST_CERTIFICATE_ENV
    // A failure is only logged and start-up goes on; a false result, with nothing trusted, passes
    // silently.
    if (auto trusted =
            trust_test_certificate_from_env(context_.get(), DESKVIEW_TEST_CERTIFICATE_ENV);
        !trusted) {
        log(LogLevel::Warn, "app", trusted.error().message);
    } else if (*trusted) {
        log(LogLevel::Info, "app",
            std::string("trusting the test certificate for ") + kTestCertificateHost);
    }
#endif
    if (config_.automation) {
        webkit_web_context_set_automation_allowed(context_.get(), TRUE);
        connections_.emplace_back(context_.get(), "automation-started",
                                  G_CALLBACK(on_automation_started), this);
    }
    install_builtin_operations(*this);
}

GtkApp::~GtkApp() {
    // The order matters. Signal handlers hold a raw pointer to the app, so they go first;
    // quitting_ is set before the windows are destroyed so that forget_window does not start
    // another quit. Destroying windows can schedule the reap callback, so the sources are removed
    // last.
    connections_.clear();
    quitting_ = true;
    for (GtkWindowImpl* window : windows()) window->destroy();
    main_.close();
    windows_.clear();
    retired_.clear();
    if (reap_source_ != 0) g_source_remove(reap_source_);
    if (end_loop_source_ != 0) g_source_remove(end_loop_source_);
}

GtkWindowImpl* GtkApp::gtk_window(std::string_view label) {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
}

// Returns a snapshot, so callers may destroy windows while looping: forget_window erases from
// windows_ during that loop, but retired_ keeps the objects alive.
std::vector<GtkWindowImpl*> GtkApp::windows() {
    std::vector<GtkWindowImpl*> list;
    for (auto& [label, window] : windows_) list.push_back(window.get());
    return list;
}

Result<Window*> GtkApp::create_window(const WindowConfig& config) {
    if (config.label.empty()) return make_error("a window needs a label");
    if (windows_.count(config.label) != 0) {
        return make_error("window " + config.label + " already exists");
    }
    if (quitting_) return make_error("the app is exiting");
    // Only the first configured window is marked as automated, the same one
    // on_automation_create_web_view hands out.
    const bool automated = config_.automation && !config_.windows.empty() &&
                           config.label == config_.windows.front().label;
    WebViewOptions options{config.label,       origin_of(config_), config.path,
                           config.transparent, automated,          config_.automation};
    auto view = std::make_unique<WebView>(host_, std::move(options));
    // The rule is looked up at each close request, so one set after the window was made still
    // applies. Once the app is quitting it is no longer asked.
    auto window = std::make_unique<GtkWindowImpl>(
        config, std::move(view),
        [this](GtkWindowImpl& window) { return !quitting_ && close_rule_ && close_rule_(window); });
    window->on_destroyed([this, label = config.label] { forget_window(label); });
    GtkWindowImpl* created = window.get();
    windows_.emplace(config.label, std::move(window));
    return static_cast<Window*>(created);
}

void GtkApp::forget_window(const std::string& label) {
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    // Still inside the window's "destroy" handler: free it later.
    retired_.push_back(std::move(it->second));
    windows_.erase(it);
    // One pending callback frees all windows retired before it runs.
    if (reap_source_ == 0) reap_source_ = g_idle_add(&GtkApp::reap_retired, this);
    // Losing the last window ends the app with status 0. Hidden windows are still in windows_ and
    // keep it running.
    if (windows_.empty() && !quitting_ && loop_ && g_main_loop_is_running(loop_.get())) {
        quit_loop(0);
    }
}

gboolean GtkApp::reap_retired(gpointer self) {
    auto* app = static_cast<GtkApp*>(self);
    // GLib drops the source after this call, so the id is cleared; otherwise the destructor would
    // remove a source that no longer exists.
    app->reap_source_ = 0;
    app->retired_.clear();
    return G_SOURCE_REMOVE;
}

void GtkApp::on_close_requested(std::function<bool(Window&)> rule) {
    close_rule_ = std::move(rule);
}

bool GtkApp::run_on_main(std::function<void()> fn) {
    return main_.post(std::move(fn));
}

void GtkApp::run_after(std::chrono::milliseconds delay, std::function<void()> fn) {
    // The source owns the heap copy of fn and its destroy notify frees it, whether or not the
    // timer fired. The app keeps no id for it, so whatever fn captures must outlive the delay,
    // which must be non-negative and fit a guint.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void GtkApp::emit(const std::string& event, const Json& payload) {
    events_.emit(event, payload);
}

void GtkApp::emit_to(const std::string& label, const std::string& event, const Json& payload) {
    // The window is looked up when the task runs; if it is gone by then, the event is dropped.
    main_.post([this, label, event, payload] {
        if (GtkWindowImpl* window = gtk_window(label)) {
            window->web_view().dispatch_event(event, payload);
        }
    });
}

void GtkApp::emit_until_heard(const std::string& event, const Json& payload) {
    main_.post([this, event, payload] {
        bool heard = false;
        for (GtkWindowImpl* window : windows())
            heard = heard || window->web_view().listens_to(event);
        // One payload is held per event name: a second unheard emit replaces the first, so a late
        // page receives just the latest.
        if (!heard) unheard_events_.insert_or_assign(event, payload);
        events_.emit(event, payload);
    });
}

void GtkApp::on_page_listening(const std::string& label, const std::string& event) {
    // A held event is handed over once, to the first page that starts listening for it, and then
    // forgotten.
    auto held = unheard_events_.find(event);
    if (held == unheard_events_.end()) return;
    if (GtkWindowImpl* window = gtk_window(label))
        window->web_view().dispatch_event(event, held->second);
    unheard_events_.erase(held);
}

void GtkApp::set_external_url_handler(std::function<void(const std::string&)> handler) {
    external_url_handler_ = std::move(handler);
}

void GtkApp::on_exit(std::function<void()> listener) {
    exit_listeners_.push_back(std::move(listener));
}

Result<int> GtkApp::run(std::function<Result<void>(App&)> setup) {
    // loop_ stays set after the first run, so a second call is refused.
    if (loop_) return make_error("the app has already run");
    loop_.reset(g_main_loop_new(nullptr, FALSE));
    Result<void> started;
    for (const WindowConfig& config : config_.windows) {
        auto created = create_window(config);
        if (!created) {
            started = created.error();
            break;
        }
    }
    if (started && setup) started = setup(*this);
    // After a failed start the loop is skipped, but the teardown below still runs and destroys the
    // windows already made.
    if (started && !quitting_) g_main_loop_run(loop_.get());

    // Does nothing when a quit has already happened. The listeners run next, while main_ is still
    // open and the runtime still works, so they can use both.
    quit_loop(exit_status_);
    for (auto& listener : exit_listeners_) listener();
    main_.close();
    retired_.clear();
    shut_down_runtime();
    if (!started) return started.error();

    if (restart_requested_) {
        // The pointers refer to the strings in restart_argv_, and execv needs the closing null. On
        // success execv does not return and no destructors run, so all cleanup must come before
        // this.
        std::vector<char*> argv;
        for (auto& arg : restart_argv_) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const std::string& executable =
            restart_executable_.empty() ? std::string("/proc/self/exe") : restart_executable_;
        execv(executable.c_str(), argv.data());
        return make_error("restart failed: could not execute " + executable);
    }
    return exit_status_;
}

void GtkApp::quit_loop(int status) {
    // A page closed here may still have handed requests to the network process (a beacon
    // sent from its pagehide handler), and that process ends with this one. The loop runs on
    // a moment after the windows went, so such requests leave first.
    static constexpr guint kClosedPagesGraceMs = 1500;
    // The first call decides the exit status; later ones are ignored.
    if (quitting_) return;
    quitting_ = true;
    exit_status_ = status;
    // Read before the loop below, since destroying the windows empties windows_.
    const bool closes_pages = !windows_.empty();
    for (GtkWindowImpl* window : windows()) window->destroy();
    if (!loop_ || !g_main_loop_is_running(loop_.get())) return;
    if (closes_pages) {
        end_loop_source_ = g_timeout_add(kClosedPagesGraceMs, &GtkApp::end_loop, this);
    } else {
        g_main_loop_quit(loop_.get());
    }
}

gboolean GtkApp::end_loop(gpointer self) {
    auto* app = static_cast<GtkApp*>(self);
    app->end_loop_source_ = 0;
    g_main_loop_quit(app->loop_.get());
    return G_SOURCE_REMOVE;
}

void GtkApp::exit(int status) {
    main_.post([this, status] { quit_loop(status); });
}

void GtkApp::restart() {
    // Set before the quit is posted; run() reads it once the loop has ended.
    restart_requested_ = true;
    exit(0);
}

void GtkApp::shut_down_runtime() {
    // The promise is shared because, after a timeout, the detached thread outlives this function
    // and still has to set it.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    AsyncRuntime* runtime = runtime_.get();
    std::thread([runtime, done] {
        runtime->shutdown();
        done->set_value();
    }).detach();
    if (finished.wait_for(kRuntimeShutdownGrace) == std::future_status::timeout) {
        log(LogLevel::Warn, "app", "background tasks still running at exit; abandoned");
        (void)runtime_.release();  // its threads may still use it
    }
}

void GtkApp::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                   gpointer self) {
    auto* app = static_cast<GtkApp*>(self);
    const std::unique_ptr<WebKitApplicationInfo, ApplicationInfoDeleter> info(
        webkit_application_info_new());
    webkit_application_info_set_name(info.get(), app->config_.product_name.c_str());
    // Parts that are absent stay 0 and a suffix is ignored: "3.1" gives 3, 1, 0 and "2.5.1-beta"
    // gives 2, 5, 1.
    unsigned major = 0, minor = 0, micro = 0;
    std::sscanf(app->config_.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info.get(), major, minor, micro);
    webkit_automation_session_set_application_info(session, info.get());
    // The session lives as long as the context; the handler follows the app's lifetime.
    app->connections_.emplace_back(session, "create-web-view",
                                   G_CALLBACK(on_automation_create_web_view), self);
}

WebKitWebView* GtkApp::on_automation_create_web_view(WebKitAutomationSession*, gpointer self) {
    auto* app = static_cast<GtkApp*>(self);
    if (app->config_.windows.empty()) return nullptr;
    // Automation gets the existing view of the first configured window rather than a new one, or
    // null once that window is gone.
    GtkWindowImpl* main = app->gtk_window(app->config_.windows.front().label);
    return main ? main->web_view().view() : nullptr;
}

}  // namespace deskview
