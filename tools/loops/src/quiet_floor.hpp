// Keeps a loop's quietest moments from falling into holes.
#pragma once

#include "catalogue.hpp"

namespace loops {

// How far under its usual quiet a loop may fall; the file checks allow 3 dB at the wrap,
// the rest is left for the codec.
constexpr double kDeepestLullDb = 2.0;

// Raises the loop's rare deep lulls (all channels by the same gain, easing in and out over
// 25 ms) so that no 50 ms window lies more than `maxBelowDb` under the loop's
// 1st-percentile 50 ms level, heard on each channel and on their sum. A loop whose quiet stays near
// its usual quiet is untouched. Where every layer pauses at once, the pause then keeps the level of
// the loop's ordinary quiet instead of dropping out (the file starts at its quietest moment, so
// such a hole sits right at the wrap).
void liftDeepLulls(Channels& channels, int rate, double maxBelowDb = kDeepestLullDb);

}  // namespace loops
