// A real GTK app over a tiny in-memory page set, and a way to run script in its pages and
// wait for what they report back through the bridge. Needs an X display (xvfb-run).
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "../backend/app_gtk.hpp"

namespace deskview::gtk_test {

inline constexpr const char* kScheme = "dvtest";
inline constexpr const char* kOrigin = "dvtest://localhost";
inline constexpr const char* kPolicy = "default-src 'self'; script-src 'self'";

// Iterates the main loop until done() holds or the timeout passes.
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

inline void pump_for(std::chrono::milliseconds duration) {
    pump_until([] { return false; }, duration);
}

std::span<const Asset> test_assets();

WindowConfig window_config(const std::string& label, const std::string& path = "/");

// App with windows "main" and "other" (capability "default": app|, event|, window| ops) and
// "dialog" (none). Pages report through the app command `report` { seq, value | error }.
class GtkAppTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override { app_.reset(); }

    // Creates the window and waits until its page's script has run.
    GtkWindowImpl& open(const std::string& label, const std::string& path = "/");

    // Awaits the JS expression (a promise or a value) in the window's page; the settled value,
    // or the rejection's text as an error.
    Result<Json> eval(const std::string& label, const std::string& expression);

    GtkApp& app() { return *app_; }

    std::unique_ptr<GtkApp> app_;
    std::map<int, Result<Json>> reports_;
    std::map<std::string, bool> ready_;
    int next_seq_ = 1;
};

}  // namespace deskview::gtk_test
