// Every facility the app offers, installed in one place.
#pragma once

#include <cstddef>

#include "app.hpp"
#include "app_config.hpp"

namespace murmel {

// The log file starts over empty when a line would take it past this size.
inline constexpr std::size_t kLogFileCap = 40000;

// The level an own sound's gain brings it to: the median EBU R128 integrated loudness of the
// 18 built-in loops (ui/sounds/*.m4a), measured with the import's own analysis (libebur128 over
// GStreamer's decode, mixed down to at most two channels); the shell test
// CatalogueLoudness.IsTheMedianOfTheBuiltInLoops measures them again and checks this value.
inline constexpr double kCatalogueLoudnessLufs = -20.05;

// Opens the log file, installs every facility and lets each window's page call the operations
// its capabilities grant of those the facilities registered. Before the app runs, before any
// other facility operation is registered.
deskview::Result<FacilityOperations> install_facilities(deskview::App& app);

}  // namespace murmel
