// EBU R128 integrated loudness and level normalisation of a rendered loop.
#pragma once

#include "catalogue.hpp"

namespace loops {

double integratedLufs(const Channels& channels, int rate);
double peakDbfs(const Channels& channels);

// Scales the loop to `targetLufs` and limits its peaks to `ceilingDb` (headroom for the
// AAC encoder's overshoot).
void normalise(Channels& channels, int rate, double targetLufs, double ceilingDb);

}  // namespace loops
