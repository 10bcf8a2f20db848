// An App without windows for the facility tests: real router, state and event bus; events sent
// to one window and exit listeners are recorded so tests can look at them.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <sys/file.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../core/tests/test_support.hpp"
#include "../core/unique_fd.hpp"
#include "app.hpp"

namespace facility_test {

using deskview::Json;
using deskview::Result;

// One recorded emit_to call. The members are copies, so a test can look at them after the sender's
// own values are gone.
struct SentEvent {
    std::string label;
    std::string event;
    Json payload;
};

// Iterates the default main context until done() or the timeout.
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    // The deadline is only looked at after done() has said no. A condition that already holds
    // therefore succeeds even with a zero timeout, and done() gets one more look after the last
    // sleep.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // FALSE keeps the iteration from blocking, so this handles whatever is ready and then
        // returns to check done() and the clock.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        // Gives other threads time to finish their work without spinning; a change they make is
        // noticed about 5 ms later at worst when the context is idle.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The condition never holds, so the wait always ends by timeout and its false result means nothing
// here.
inline void pump_for(std::chrono::milliseconds duration) {
    pump_until([] { return false; }, duration);
}

// Grants the window "main" every operation the facilities under test install.
inline std::vector<deskview::Capability> main_window_may_call(std::set<std::string> operations) {
    // The label matches the default window_label of FakeApp::call().
    return {deskview::Capability{"default", {"main"}, std::move(operations)}};
}

class FakeApp : public deskview::App {
  public:
    // Construct it on the thread that will pump the default main context, because that thread's id
    // decides in run_on_main() what runs at once. The router reads config_ and not the parameter,
    // which has been moved from by then.
    explicit FakeApp(deskview::AppConfig config)
        : config_(std::move(config)),
          router_(deskview::Permissions(config_.capabilities)),
          main_thread_(std::this_thread::get_id()) {
        // Has to come before GTK is initialised, since GDK looks at the allowed backends when it
        // opens the display.
        gdk_set_allowed_backends("x11");
        if (!gtk_init_check(nullptr, nullptr)) ADD_FAILURE() << "no X11 display";
    }

    const deskview::AppConfig& config() const override { return config_; }
    deskview::StateRegistry& state() override { return state_; }
    deskview::CommandRouter& commands() override { return router_; }
    deskview::EventBus& events() override { return events_; }
    deskview::AsyncRuntime& runtime() override { return runtime_; }
    deskview::Window* window(std::string_view) override { return nullptr; }
    Result<deskview::Window*> create_window(const deskview::WindowConfig&) override {
        return deskview::make_error("the fake app has no windows");
    }
    void on_close_requested(std::function<bool(deskview::Window&)>) override {}
    bool run_on_main(std::function<void()> fn) override {
        // On the main thread fn has finished when this returns. From any other thread it is only
        // queued, and runs once someone iterates the default main context, for example through
        // pump_until().
        if (std::this_thread::get_id() == main_thread_) {
            fn();
            return true;
        }
        // The function moves to the heap because it outlives this call. It runs once, as
        // G_SOURCE_REMOVE drops the source, and the destroy callback then frees it. The default
        // priority puts it level with timeouts instead of behind them, where idle sources usually
        // go.
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(fn)),
            [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
        return true;
    }
    void run_after(std::chrono::milliseconds delay, std::function<void()> fn) override {
        // Always goes through the main context, even for a zero delay, so nothing happens unless
        // the test pumps long enough. The delay must not be negative: the cast to unsigned would
        // turn -1 into 4294967295 ms.
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(fn)),
            [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }
    void emit(const std::string& event, const Json& payload) override {
        events_.emit(event, payload);
    }
    void emit_to(const std::string& label, const std::string& event, const Json& payload) override {
        // Nothing is delivered; the calls are kept in the order they were made.
        sent.push_back({label, event, payload});
    }
    void emit_until_heard(const std::string& event, const Json& payload) override {
        // Emits a single time and does not wait for a listener, so tests have to listen first.
        emit(event, payload);
    }
    void set_external_url_handler(std::function<void(const std::string&)> handler) override {
        external_url_handler = std::move(handler);
    }
    void on_exit(std::function<void()> listener) override {
        // Listeners only run when the test calls run_exit_listeners(); exit() does not trigger
        // them.
        exit_listeners.push_back(std::move(listener));
    }
    Result<int> run(std::function<Result<void>(App&)>) override {
        return deskview::make_error("the fake app has no event loop");
    }
    void exit(int) override {}
    void restart() override {}

    // What the event loop's end does.
    void run_exit_listeners() {
        // Runs them in the order they were added, on the calling thread. The list is kept, so a
        // second call runs them again.
        for (auto& listener : exit_listeners) listener();
    }

    // Dispatches a page's call from a window and waits for its answer.
    Result<Json> call(const std::string& operation, const Json& args = Json::object(),
                      const std::string& window_label = "main") {
        // Stays empty until the router answers, which keeps "no answer yet" apart from an answer
        // that is an error.
        std::optional<Result<Json>> answer;
        router_.dispatch(operation, args, window_label,
                         [&answer](Result<Json> result) { answer.emplace(std::move(result)); });
        // Pumping lets commands answer later through run_on_main() or run_after(). An answer given
        // during dispatch returns at once.
        if (!pump_until([&answer] { return answer.has_value(); })) {
            return deskview::make_error(operation + ": no answer");
        }
        return std::move(*answer);
    }

    std::vector<SentEvent> sent;
    std::function<void(const std::string&)> external_url_handler;
    std::vector<std::function<void()>> exit_listeners;

  private:
    // Must stay declared before router_, whose initialiser reads config_.capabilities; members are
    // initialised in declaration order.
    deskview::AppConfig config_;
    deskview::StateRegistry state_;
    deskview::CommandRouter router_;
    deskview::EventBus events_;
    deskview::AsyncRuntime runtime_;
    std::thread::id main_thread_;
};

using deskview::test_support::ScopedEnv;
using deskview::test_support::TempFolder;

// Serialises tests that share one thing of the X server or the session bus (the keyboard, a
// well-known bus name) when CTest runs test processes in parallel against the same display.
class DisplayWideLock {
  public:
    explicit DisplayWideLock(const std::string& what) {
        const char* display = std::getenv("DISPLAY");
        // The display is part of the name, so tests on different displays do not wait for each
        // other: "keyboard" on ":1" gives deskview-test-keyboard-:1.lock.
        const auto path = std::filesystem::temp_directory_path() /
                          ("deskview-test-" + what + "-" + (display ? display : "") + ".lock");
        // An flock belongs to the open file, so a child program that inherited the descriptor
        // would keep the lock after this object is gone; O_CLOEXEC prevents that. The file is left
        // in place for the next process to lock.
        fd_ = deskview::UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        // Waits as long as another process holds the lock. A failure is recorded but does not stop
        // the test, which then runs without the lock.
        if (!fd_ || ::flock(fd_.get(), LOCK_EX) != 0) ADD_FAILURE() << "cannot lock " << path;
    }

  private:
    deskview::UniqueFd fd_;  // closing it releases the lock
};

}  // namespace facility_test
