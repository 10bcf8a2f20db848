// System-wide shortcuts against a real X server: grabs through keybinder, key presses from
// xdotool (XTEST), the event delivered to the registering window.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "facilities.hpp"
#include "facility_fake_app.hpp"

// Xlib last: its macros (None, Status, Bool) break gtest's headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using deskview::Json;
using facility_test::FakeApp;

// A fixture that registers through the router and reads what the fake app recorded in sent. Key
// grabs and simulated presses affect the whole display, so the keyboard lock is declared before
// app: it is taken before the app exists and released after it is gone.
class ShortcutsTest : public ::testing::Test {
  protected:
    facility_test::DisplayWideLock keyboard{"keyboard"};
    FakeApp app{[] {
        deskview::AppConfig config;
        config.identifier = "app.murmel.test";
        // Two windows are allowed, so that a test can register from "settings" and see that the
        // event does not go to "main".
        config.capabilities = {deskview::Capability{
            "default",
            {"main", "settings"},
            {"shortcut|register", "shortcut|unregister", "shortcut|unregister_all",
             "shortcut|is_registered", "shortcut|session_type"}}};
        return config;
    }()};

    void SetUp() override { ASSERT_TRUE(deskview::install_shortcuts(app)); }
    // Gives up what a test left registered, so the next test finds the keys free. Its result does
    // not matter when nothing was registered.
    void TearDown() override { (void)app.call("shortcut|unregister_all"); }

    deskview::Result<Json> call(const std::string& operation, const std::string& shortcut,
                                const std::string& label = "main") {
        return app.call(operation, {{"shortcut", shortcut}}, label);
    }
    // A query that fails is recorded as a test failure and then reads as false, so the missing
    // value is not touched.
    bool registered(const std::string& shortcut) {
        auto answer = call("shortcut|is_registered", shortcut);
        EXPECT_TRUE(answer) << answer.error().message;
        return answer && *answer == Json(true);
    }

    // Runs xdotool while the main loop keeps handling X events, then lets it settle.
    void xdotool(const std::string& arguments) {
        // std::system blocks until xdotool ends, while the presses it makes have to be handled by
        // the main loop. The command therefore runs on a thread of its own and the flag tells the
        // loop when it is over.
        std::atomic<bool> done{false};
        std::thread tool([&] {
            EXPECT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
            done = true;
        });
        facility_test::pump_until([&] { return done.load(); }, std::chrono::seconds(10));
        tool.join();
        // Presses can still be on their way when xdotool has exited. The pause also gives an
        // unwanted extra event time to show up, which the exact counts in the tests rely on.
        facility_test::pump_for(std::chrono::milliseconds(300));
    }
};

TEST_F(ShortcutsTest, RegisterUnregisterAndQuery) {
    ASSERT_TRUE(call("shortcut|register", "CommandOrControl+Shift+T"));
    EXPECT_TRUE(registered("CommandOrControl+Shift+T"));
    EXPECT_TRUE(registered("CmdOrCtrl+Shift+T")) << "the same keys in another spelling";
    EXPECT_FALSE(registered("CommandOrControl+Shift+Y"));

    // The second spelling names the same keys, so it is refused and not added as a shortcut of its
    // own.
    auto twice = call("shortcut|register", "CmdOrCtrl+Shift+T");
    ASSERT_FALSE(twice);
    EXPECT_NE(twice.error().message.find("already registered"), std::string::npos);

    ASSERT_TRUE(call("shortcut|register", "CommandOrControl+Shift+Y"));
    ASSERT_TRUE(call("shortcut|unregister", "CommandOrControl+Shift+T"));
    EXPECT_FALSE(registered("CommandOrControl+Shift+T"));
    EXPECT_TRUE(registered("CommandOrControl+Shift+Y"));
    ASSERT_TRUE(call("shortcut|register", "CommandOrControl+Shift+T")) << "free again";

    ASSERT_TRUE(app.call("shortcut|unregister_all"));
    EXPECT_FALSE(registered("CommandOrControl+Shift+T"));
    EXPECT_FALSE(registered("CommandOrControl+Shift+Y"));
}

TEST_F(ShortcutsTest, InvalidTextsAreRefused) {
    // In turn: no text, a modifier without a key, modifiers alone, an unknown modifier and an
    // unknown key. A query for such a text is an error too and not a plain "no", which is why
    // registered() is not used.
    for (const char* text : {"", "Shift+", "CommandOrControl+Shift", "Hyper+Q", "Ctrl+NoSuchKey"}) {
        EXPECT_FALSE(call("shortcut|register", text)) << text;
        EXPECT_FALSE(call("shortcut|is_registered", text)) << text;
    }
}

TEST_F(ShortcutsTest, AKeyHeldByAnotherApplicationIsReported) {
    // The X server ties grabs to a connection, so a second connection in this process counts as
    // another application.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const KeyCode k = XKeysymToKeycode(other, XK_K);
    XGrabKey(other, k, ControlMask | ShiftMask, DefaultRootWindow(other), False, GrabModeAsync,
             GrabModeAsync);
    // Xlib buffers requests. Without the sync the grab might reach the server after the
    // registration, which would then succeed.
    XSync(other, False);

    auto taken = call("shortcut|register", "CommandOrControl+Shift+K");
    // Closing the connection drops its grab, so it has to wait until the registration was
    // answered. It comes before the assertion, so a failure does not leave the key taken.
    XCloseDisplay(other);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().message,
              "failed to register shortcut CommandOrControl+Shift+K: the key is taken by another "
              "application");
    EXPECT_FALSE(registered("CommandOrControl+Shift+K"));
}

TEST_F(ShortcutsTest, ASymbolNoKeyTypesIsReported) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // Zero means that no key of the current layout produces the symbol, which is the condition
    // this test needs.
    const KeyCode f20 = XKeysymToKeycode(display, XK_F20);
    XCloseDisplay(display);
    if (f20 != 0) GTEST_SKIP() << "this keyboard has an F20 key";
    auto unreachable = call("shortcut|register", "CommandOrControl+F20");
    ASSERT_FALSE(unreachable);
    EXPECT_EQ(unreachable.error().message,
              "failed to register shortcut CommandOrControl+F20: no key on this keyboard types it");
    EXPECT_FALSE(registered("CommandOrControl+F20"));
}

TEST_F(ShortcutsTest, APressIsDeliveredOnceToTheWindowThatRegistered) {
    ASSERT_TRUE(call("shortcut|register", "CommandOrControl+Shift+P", "settings"));
    ASSERT_TRUE(call("shortcut|register", "CmdOrCtrl+Shift+Y", "main"));

    xdotool("key ctrl+shift+p");
    ASSERT_EQ(app.sent.size(), 1u);
    EXPECT_EQ(app.sent[0].label, "settings");
    EXPECT_EQ(app.sent[0].event, "deskview://shortcut");
    EXPECT_EQ(app.sent[0].payload,
              Json({{"shortcut", "CommandOrControl+Shift+P"}, {"state", "Pressed"}}));

    xdotool("key ctrl+p");  // other modifiers: not ours
    EXPECT_EQ(app.sent.size(), 1u);

    // One event from before and two from here make three. The payload repeats the shortcut in the
    // spelling used to register it, so here it says "CmdOrCtrl".
    xdotool("key ctrl+shift+y ctrl+shift+y");
    ASSERT_EQ(app.sent.size(), 3u) << "two presses, two events";
    EXPECT_EQ(app.sent[2].label, "main");
    EXPECT_EQ(app.sent[2].payload["shortcut"], "CmdOrCtrl+Shift+Y");
}

TEST_F(ShortcutsTest, AHeldKeyFiresOnce) {
    ASSERT_TRUE(call("shortcut|register", "CommandOrControl+Shift+P"));
    // One xdotool run keeps the keys down for a second, long enough for the keyboard's repeat to
    // send further presses, which must not become events.
    xdotool("keydown ctrl+shift+p sleep 1 keyup ctrl+shift+p");
    EXPECT_EQ(app.sent.size(), 1u);

    xdotool("key ctrl+shift+p");
    EXPECT_EQ(app.sent.size(), 2u) << "released, the next press fires again";
}

TEST_F(ShortcutsTest, AnUnregisteredShortcutNoLongerFires) {
    ASSERT_TRUE(call("shortcut|register", "CommandOrControl+Shift+P"));
    ASSERT_TRUE(call("shortcut|unregister", "CommandOrControl+Shift+P"));
    xdotool("key ctrl+shift+p");
    // An empty list means something only because xdotool() waits a little after the press.
    EXPECT_TRUE(app.sent.empty());
}

// Restores an environment variable when the test ends.
class ScopedEnv {
  public:
    // A null value removes the variable for the duration. The pointer to the name is kept without
    // a copy, so the name has to outlive the object, as the literals used here do.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        // An empty optional means that the variable did not exist before, which is not the same as
        // an empty value, so it is removed again.
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(ShortcutsTest, TheSessionTypeIsTheDesktopSessionsNotTheDisplays) {
    struct Case {
        const char* session_type;
        const char* wayland_display;
        const char* expected;
    };
    // A session type of x11 or wayland decides by itself. Without one, a Wayland display name
    // makes it "wayland"; for "tty" with an empty display name the answer is "x11", so an empty
    // name counts as none.
    for (const Case& c : {Case{nullptr, nullptr, "x11"}, Case{"x11", nullptr, "x11"},
                          Case{"wayland", nullptr, "wayland"},
                          Case{nullptr, "wayland-0", "wayland"}, Case{"tty", "", "x11"}}) {
        // Set after the shortcuts were installed and changed in each round, so the answer has to
        // be worked out from the environment at the time of the call.
        ScopedEnv type("XDG_SESSION_TYPE", c.session_type);
        ScopedEnv display("WAYLAND_DISPLAY", c.wayland_display);
        auto answer = app.call("shortcut|session_type");
        ASSERT_TRUE(answer) << answer.error().message;
        EXPECT_EQ(*answer, Json(c.expected)) << (c.session_type ? c.session_type : "-") << " / "
                                             << (c.wayland_display ? c.wayland_display : "-");
    }
}

}  // namespace
