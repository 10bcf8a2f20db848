// Windows of the GTK app: close rule, geometry in physical pixels, and the run/exit cycle.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "gtk_test_app.hpp"

namespace deskview::gtk_test {
namespace {

using WindowTest = GtkAppTest;

// The listener's answer decides what close() does: true keeps the window, here hidden, and false
// lets it be destroyed.
TEST_F(WindowTest, CloseRuleKeepsAWindowAndOthersAreDestroyed) {
    app().on_close_requested([](Window& window) {
        if (window.label() != "main") return false;
        (void)window.hide();
        return true;
    });
    auto& main = open("main");
    auto& other = open("other");
    bool other_destroyed = false;
    other.on_destroyed([&] { other_destroyed = true; });

    // Both calls succeed, whatever the listener answered: a refused close is not an error.
    ASSERT_TRUE(main.close().ok());
    ASSERT_TRUE(other.close().ok());
    // Waiting for the other window's destruction also gives a wrongly destroyed main window time
    // to vanish before it is looked up.
    ASSERT_TRUE(pump_until([&] { return other_destroyed; }));
    EXPECT_EQ(app().window("other"), nullptr);
    ASSERT_NE(app().window("main"), nullptr);
    EXPECT_FALSE(*app().window("main")->is_visible());
}

TEST_F(WindowTest, AHiddenWindowCanWaitForItsFirstShowToLoad) {
    // Every way of showing the window loads its page.
    const std::pair<const char*, Result<void> (GtkWindowImpl::*)()> shows[] = {
        {"show", &GtkWindowImpl::show},
        {"set_focus", &GtkWindowImpl::set_focus},
    };
    // Each way gets a window of its own, because a page that has loaded once could not show that
    // the second way loads it too.
    for (const auto& [name, show] : shows) {
        SCOPED_TRACE(name);
        const std::string label = std::string("hidden-") + name;
        WindowConfig config = window_config(label);
        config.visible = false;
        config.load_when_shown = true;
        ASSERT_TRUE(app().create_window(config).ok());
        // That something does not happen cannot be waited for, so the loop runs for a fixed time
        // in which an early load could report itself.
        pump_for(std::chrono::milliseconds(500));
        EXPECT_FALSE(ready_[label]) << "the page loaded before the window was shown";

        GtkWindowImpl* window = app().gtk_window(label);
        ASSERT_TRUE((window->*show)().ok());
        EXPECT_TRUE(pump_until([&] { return ready_[label]; }));
        EXPECT_TRUE(*window->is_visible());
    }
}

// What the mixer relies on to follow its page: each event is told, and nothing once the window
// is gone.
TEST_F(WindowTest, PageEventsTellANewDocumentAndAWebProcessThatEnded) {
    struct Case {
        const char* name;
        void (*act)(WebKitWebView*);
        // Only the first event is compared; others may follow it, as the check below reads just
        // the front of the list.
        PageEvent first;
    };
    const Case cases[] = {
        {"reload", [](WebKitWebView* view) { webkit_web_view_reload(view); },
         PageEvent::NewDocument},
        {"web process ended",
         [](WebKitWebView* view) { webkit_web_view_terminate_web_process(view); },
         PageEvent::ProcessGone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string label =
            std::string("page-") + (c.first == PageEvent::NewDocument ? "a" : "b");
        GtkWindowImpl& window = open(label);
        std::vector<PageEvent> heard;
        // The listener refers to a vector that lives for one pass, so the window is destroyed
        // before the pass ends.
        window.on_page_event([&heard](PageEvent event) { heard.push_back(event); });
        c.act(window.web_view().view());
        ASSERT_TRUE(pump_until([&] { return !heard.empty(); }));
        EXPECT_EQ(heard.front(), c.first);

        window.destroy();
        // The count is taken after destroy() returns, so events told during the destruction itself
        // do not fail the test, only later ones.
        const std::size_t before = heard.size();
        pump_for(std::chrono::milliseconds(200));
        EXPECT_EQ(heard.size(), before) << "told after the window was destroyed";
    }
}

// The refusal comes back as an error value, and its text names the label that is taken.
TEST_F(WindowTest, DuplicateLabelsAreRefused) {
    open("main");
    auto again = app().create_window(window_config("main"));
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message, "window main already exists");
}

TEST_F(WindowTest, GeometryIsInPhysicalPixels) {
    auto& window = open("main");
    // Sizes are multiples of the scale so that they are whole logical pixels too: at scale 2, 800
    // physical pixels are 400 logical ones.
    const int scale = static_cast<int>(window.scale_factor());
    ASSERT_TRUE(window.set_size(PhysicalSize{400 * scale, 300 * scale}).ok());
    ASSERT_TRUE(window.set_position(PhysicalPosition{100 * scale, 120 * scale}).ok());
    // A successful setter only means that the request was made. Size and position can arrive
    // separately, so the loop runs until all four numbers match.
    ASSERT_TRUE(pump_until([&] {
        auto size = window.inner_size();
        auto position = window.outer_position();
        return size->width == 400 * scale && size->height == 300 * scale &&
               position->x == 100 * scale && position->y == 120 * scale;
    })) << "size "
        << window.inner_size()->width << "x" << window.inner_size()->height << " at "
        << window.outer_position()->x << "," << window.outer_position()->y;
    // The outer size includes whatever frame the window has, which differs between desktops, so
    // the inner size serves as a lower bound.
    auto outer = window.outer_size();
    ASSERT_TRUE(outer.ok());
    EXPECT_GE(outer->width, 400 * scale);
    EXPECT_GE(outer->height, 300 * scale);

    // A logical size is multiplied by the scale: 350 becomes 700 physical pixels at scale 2.
    ASSERT_TRUE(window.set_size(LogicalSize{350, 250}).ok());
    ASSERT_TRUE(pump_until([&] { return window.inner_size()->width == 350 * scale; }));

    // The same through the bridge.
    ASSERT_TRUE(eval("main",
                     "window.__DESKVIEW__.invoke('window|set_size',"
                     " { width: 420, height: 310, logical: false })")
                    .ok());
    // With logical false the page's numbers are physical, so 420 is compared without the scale.
    ASSERT_TRUE(pump_until([&] { return window.inner_size()->width == 420; }));
    // The position set at the start must have survived both later size changes.
    EXPECT_EQ(*eval("main", "window.__DESKVIEW__.invoke('window|outer_position')"),
              (Json{{"x", 100 * scale}, {"y", 120 * scale}}));

    auto monitor = window.current_monitor();
    // Two things are checked: that the call succeeded and that it found a monitor, since it may
    // succeed with an empty value.
    ASSERT_TRUE(monitor.ok() && monitor->has_value());
    EXPECT_GT((*monitor)->size.width, 0);
}

TEST_F(WindowTest, PagesCannotSizeAWindowBeyondItsMonitor) {
    auto& window = open("main");
    auto monitor = window.current_monitor();
    ASSERT_TRUE(monitor.ok() && monitor->has_value());
    const PhysicalSize screen = (*monitor)->size;
    // The three cases are too large in physical pixels, too large before scaling, and too large
    // for any integer type, so the last must be limited while it is still a floating-point number.
    for (const char* args : {"width: 40000, height: 40000, logical: false",
                             "width: 40000, height: 40000, logical: true",
                             "width: 1e300, height: 1e300, logical: false"}) {
        SCOPED_TRACE(args);
        // Going back to 300 first makes each change visible. Otherwise the width left by the
        // previous case would already pass the check.
        ASSERT_TRUE(window.set_size(PhysicalSize{300, 200}).ok());
        ASSERT_TRUE(pump_until([&] { return window.inner_size()->width == 300; }));
        auto sized = eval(
            "main", std::string("window.__DESKVIEW__.invoke('window|set_size', {") + args + " })");
        ASSERT_TRUE(sized.ok()) << sized.error().message;
        ASSERT_TRUE(pump_until([&] { return window.inner_size()->width != 300; }));
        // The width must reach the monitor's exactly, while the height only has to stay within it.
        EXPECT_EQ(window.inner_size()->width, screen.width);
        EXPECT_LE(window.inner_size()->height, screen.height);
    }
    // Sizes that are too large are cut down and succeed, but zero or negative ones are refused,
    // even when just one side is wrong.
    for (const char* size : {"width: 0, height: 10", "width: 10, height: -5"}) {
        auto refused = eval("main", std::string("window.__DESKVIEW__.invoke('window|set_size', {") +
                                        size + ", logical: false })");
        ASSERT_FALSE(refused.ok()) << size;
        EXPECT_EQ(refused.error().message, "window size must be positive");
    }
}

TEST_F(WindowTest, InputRegionTakesAreasOrTheWholeWindowAndRefusesMalformedOnes) {
    open("main");
    // Fractions, an area of zero size, an empty list, null and a missing key are all accepted.
    // Only acceptance is checked here, not the resulting region.
    for (const char* areas : {"{ areas: [{ x: 10.5, y: 4, width: 200, height: 40, radius: 20 }, "
                              "{ x: 0, y: 0, width: 0, height: 0 }] }",
                              "{ areas: [] }", "{ areas: null }", "{}"}) {
        SCOPED_TRACE(areas);
        auto set =
            eval("main", std::string("window.__DESKVIEW__.invoke('window|set_input_region', ") +
                             areas + ")");
        EXPECT_TRUE(set.ok()) << set.error().message;
    }
    // Each entry breaks one rule and expects the message for it. The last one builds 65 valid
    // areas, one over the limit, so only their number can be the reason.
    const std::pair<const char*, const char*> refused[] = {
        {"[{ x: 0, y: 0, width: 10 }]", "input area needs height"},
        {"[{ x: 0, y: 0, width: '10', height: 5 }]", "input area width must be a finite number"},
        {"[{ x: 0, y: 0, width: -1, height: 5 }]", "input area sizes must not be negative"},
        {"[{ x: 0, y: 0, width: 1, height: 5, radius: -2 }]",
         "input area sizes must not be negative"},
        {"[7]", "input area must be an object"},
        {"Array.from({ length: 65 }, () => ({ x: 0, y: 0, width: 1, height: 1 }))",
         "at most 64 input areas"},
    };
    for (const auto& [areas, message] : refused) {
        SCOPED_TRACE(areas);
        auto set = eval(
            "main", std::string("window.__DESKVIEW__.invoke('window|set_input_region', { areas: ") +
                        areas + " })");
        ASSERT_FALSE(set.ok());
        EXPECT_EQ(set.error().message, message);
    }
}

TEST_F(WindowTest, FloatingLookNeedsANativeWindowAndKeepsTheWindowUsable) {
    auto& window = open("main");
    ASSERT_TRUE(window.apply_floating_look(12).ok());
    EXPECT_TRUE(*window.is_visible());
    // Decoration is a property of the toplevel window, which is reached here by walking up from
    // the web view's widget.
    EXPECT_FALSE(
        gtk_window_get_decorated(GTK_WINDOW(gtk_widget_get_toplevel(window.web_view().widget()))));
    // A command that makes the round trip from the page and back shows that the page still runs
    // with the new look.
    EXPECT_TRUE(eval("main", "window.__DESKVIEW__.invoke('app|version')").ok());

    window.destroy();
    // The C++ object is still there after destroy(), but the native window is not, so the call has
    // to report an error.
    EXPECT_FALSE(window.apply_floating_look(12).ok());
}

TEST_F(WindowTest, RunEndsWithTheStatusExitAskedForFromAnotherThread) {
    std::thread stopper;
    bool setup_ran = false;
    bool exit_listener_ran = false;
    app().on_exit([&] { exit_listener_ran = true; });
    auto status = app().run([&](App& app) -> Result<void> {
        setup_ran = true;
        EXPECT_TRUE(app.create_window(window_config("main")).ok());
        // The delay lets run() get past setup and into its loop, so the exit request arrives from
        // another thread while the loop is running. The status 7 cannot be mistaken for the 0 of
        // an ordinary end.
        stopper = std::thread([&app] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            app.exit(7);
        });
        return {};
    });
    // The join comes before the assertions: a failing ASSERT returns from the test, and destroying
    // a thread that is still joinable terminates the process.
    stopper.join();
    ASSERT_TRUE(status.ok()) << status.error().message;
    EXPECT_EQ(*status, 7);
    EXPECT_TRUE(setup_ran);
    EXPECT_TRUE(exit_listener_ran);
    // By the time run() returns its windows are gone, and work offered to the main thread is
    // refused with false.
    EXPECT_EQ(app().window("main"), nullptr);
    EXPECT_FALSE(app().run_on_main([] {}));
}

TEST_F(WindowTest, FailingSetupEndsRunWithItsErrorAndNoLoop) {
    std::atomic<bool> ran_from_loop = false;
    auto status = app().run([&](App& app) -> Result<void> {
        // The thread is joined inside setup, so its work is queued before setup fails and before
        // any loop could have run it.
        std::thread([&app, &ran_from_loop] {
            app.run_on_main([&ran_from_loop] { ran_from_loop = true; });
        }).join();
        return make_error("setup broke");
    });
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message, "setup broke");
    // Work accepted before the end still ran, once, on the way out.
    EXPECT_TRUE(ran_from_loop);
}

// The window is closed within setup, before the loop starts. run() must still notice that none is
// left and return 0 instead of waiting.
TEST_F(WindowTest, RunEndsWhenTheLastWindowIsDestroyed) {
    auto status = app().run([](App& app) -> Result<void> {
        auto window = app.create_window(window_config("main"));
        if (!window) return window.error();
        return (*window)->close();
    });
    ASSERT_TRUE(status.ok()) << status.error().message;
    EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace deskview::gtk_test

namespace deskview::gtk_test {
namespace {

TEST(AppCreateTest, FailsWithoutADisplay) {
    // A fresh process: GTK in this one is already initialised.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, so removing DISPLAY does not affect the other tests.
    // The child reports through its exit code, 3 for a failed create, and through the error text
    // on stderr; _Exit ends it without running static destructors or exit handlers.
    EXPECT_EXIT(
        {
            ::unsetenv("DISPLAY");
            AppConfig config;
            config.scheme = kScheme;
            auto app = App::create(std::move(config));
            std::fputs(app.ok() ? "created" : app.error().message.c_str(), stderr);
            std::_Exit(app.ok() ? 0 : 3);
        },
        ::testing::ExitedWithCode(3), "no display");
}

}  // namespace
}  // namespace deskview::gtk_test
