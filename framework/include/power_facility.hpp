// The machine's sleep and the screen lock as pages need them: logind on the system bus, the
// screen saver on the session bus.
#pragma once

#include "../core/command_router.hpp"
#include "../core/result.hpp"

namespace deskview {

class App;

// Events to every page: "deskview://sleep" {sleeping} from logind's PrepareForSleep (true just
// before a suspend, false after the resume), "deskview://screen-lock" {locked} from the
// screen saver's ActiveChanged (org.freedesktop.ScreenSaver or org.gnome.ScreenSaver), and
// "deskview://keep-awake" with the status below whenever it changes.
// power|keep_awake {on}: holds a logind "sleep:idle" inhibitor while on, releases it when off
// or at exit. power|ready_to_sleep: the page has done what it must before a suspend; the
// delay lock the facility holds on sleep is let go (at the latest 2 s after the news).
// power|status: {available, held, reason}: whether logind can keep the machine
// awake, whether the inhibitor is held, and why not when it cannot (null when it can).
Result<Operations> install_power(App& app);

}  // namespace deskview
