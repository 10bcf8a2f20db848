// Layers shared by several loops (rain by rain and thunder, wind and leaves by wind,
// forest and leaves). Each returns tracks exactly `frames` long that loop seamlessly.
#pragma once

#include "catalogue.hpp"

namespace loops {

// A slowly moving 0..1 gust strength, periodic over the loop.
class GustCurve {
  public:
    GustCurve(size_t frames, double rate, Rng& rng, double slowSeconds = 7,
              double fastSeconds = 1.3);
    double at(size_t frame) const;

  private:
    LoopCurve slow_, fast_;
};

struct RainSettings {
    double dropsPerSecond = 260;
    double bedLevel = 1.0;
    double dropLevel = 0.8;
};
// One channel of rain: a pink bed with gentle cuts plus Poisson drops of random pitch
// and size (most of them quiet).
Track rainLayer(size_t frames, double rate, Rng& rng, const RainSettings& settings);

// Band-passed noise whose centre, width and level follow the gusts, with a faint
// whistle at the peaks.
Track windLayer(size_t frames, double rate, Rng& rng, const GustCurve& gusts, double whistle);

// Rustling: dense small grains of high-passed noise whose density follows the gusts.
Channels rustleLayer(size_t frames, double rate, Rng& rng, const GustCurve& gusts, double density);

Track decayingNoiseBurst(double rate, Rng& rng, double decaySeconds, double centreHz, double q);

// One channel of a stereo layer: the part both channels share plus a part of its own at
// amplitude `ownShare` (the shared part at sqrt(1 - ownShare^2), so the power stays), which
// sets how far the channels decorrelate.
Track stereoMix(const Track& common, const Track& own, double ownShare);

}  // namespace loops
