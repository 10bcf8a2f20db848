// The facilities that pages reach through the bridge and the app reaches natively. Installing
// one registers its operations ("store|get", ...) and its state in the app, and returns the
// operations it registered, so that the application grants exactly those to its windows.
//
// The application queries (app|version, ...), the window operations (window|...) and the events
// (event|emit, event|listen, ...) of the bridge are installed by App::create itself.
#pragma once

#include "autostart_facility.hpp"
#include "http_facility.hpp"
#include "log_facility.hpp"
#include "media_player_facility.hpp"
#include "mixer_facility.hpp"
#include "notifications_facility.hpp"
#include "opener_facility.hpp"
#include "power_facility.hpp"
#include "shortcuts_facility.hpp"
#include "sounds_facility.hpp"
#include "store_facility.hpp"
