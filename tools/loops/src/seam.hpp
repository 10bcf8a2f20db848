// Chooses where a rendered loop's file starts.
#pragma once

#include "catalogue.hpp"

namespace loops {

// Rotates the loop (a circular shift, so it stays seamless) to begin at its quietest
// moment: the wrap then never falls on a drip, a key press or a crackle, where a
// decoder's small error at the file's edges could be heard.
void startAtQuietestMoment(Channels& channels, int rate);

}  // namespace loops
