// The shell's own configuration in a real app, driven by iterating its main loop from the test;
// dialogs can open in it. Needs an X display (xvfb-run).
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "app.hpp"
#include "app_config.hpp"
#include "app_dialog.hpp"

namespace murmel::testing {

// Iterates the main loop until done() holds or the (generous) timeout passes.
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class RealApp : public ::testing::Test {
  protected:
    void SetUp() override {
        auto created = deskview::App::create(make_app_config());
        ASSERT_TRUE(created) << created.error().message;
        app = std::move(*created);
        app->state().manage(std::make_shared<DialogState>());
        register_dialog_commands(*app);
    }

    DialogState& dialogs() { return *app->state().get<DialogState>(); }

    std::unique_ptr<deskview::App> app;
};

}  // namespace murmel::testing
