// Fire.
#include <algorithm>

#include "sound_parts.hpp"

namespace loops {

namespace {

Track stereoMix(const Track& common, const Track& own, double ownShare) {
    Track out(common.size());
    const double a = std::sqrt(1 - ownShare * ownShare);
    for (size_t i = 0; i < out.size(); ++i) out[i] = float(a * common[i] + ownShare * own[i]);
    return out;
}

}  // namespace

Channels renderFire(const LoopFormat& f) {
    Rng rng(0x66697265ull);
    const double rate = f.rate;
    const size_t n = f.frames;
    auto brownLow = [](double hz) {
        return highpassMag(hz, 30) * lowpassMag(hz, 400, 2) / std::max(hz / 100, 0.01);
    };
    const Track commonRumble = shapedNoise(n, rate, rng, brownLow);
    const LoopCurve wobble(n, size_t(f.seconds() / 0.45), rng, 0.45, 1.15);
    const LoopCurve swell(n, size_t(f.seconds() / 4.0), rng, 0.7, 1.1);
    const LoopCurve flicker(n, size_t(f.seconds() / 0.12), rng, 0.2, 1.0);
    const LoopCurve activity(n, size_t(f.seconds() / 5.0), rng, 5, 20);

    Channels out;
    Channels events(2, Track(n, 0.0f));
    for (double t = rng.exponential(20); t < f.seconds(); t += rng.exponential(20)) {
        if (!rng.chance(activity.at(t * rate) / 20)) continue;
        const double pan = rng.range(-0.8, 0.8);
        const int cluster = rng.chance(0.25) ? 2 + rng.below(3) : 1;
        for (int k = 0; k < cluster; ++k) {
            const double at = t + k * rng.range(0.008, 0.05);
            const double size = std::min(3.0, std::exp(rng.normal() * 0.8));
            const Track ev = decayingNoiseBurst(rate, rng, rng.range(0.0002, 0.0018),
                                                rng.range(2500, 8000), rng.range(0.6, 1.4));
            addWrapped(events[0], ev, at * rate, size * panLeft(pan));
            addWrapped(events[1], ev, at * rate, size * panRight(pan));
        }
    }
    for (double t = rng.exponential(0.45); t < f.seconds(); t += rng.exponential(0.45)) {
        // a louder pop with a little body
        const double pan = rng.range(-0.6, 0.6), size = rng.range(1.2, 2.5);
        Track ev = decayingNoiseBurst(rate, rng, rng.range(0.012, 0.035), rng.range(220, 600), 2.0);
        scale(ev, 2.5);
        mixInto(ev, decayingNoiseBurst(rate, rng, 0.0008, 4000, 0.8));
        addWrapped(events[0], ev, t * rate, size * panLeft(pan));
        addWrapped(events[1], ev, t * rate, size * panRight(pan));
    }
    const double eventNorm = 1.0 / std::max(rms(events[0]), rms(events[1]));
    for (int c = 0; c < 2; ++c) {
        Track rumble = stereoMix(commonRumble, shapedNoise(n, rate, rng, brownLow), 0.5);
        scale(rumble, 1.0 / rms(rumble));
        Track roar = shapedNoise(n, rate, rng, [](double hz) {
            return highpassMag(hz, 500, 2) * lowpassMag(hz, 2200, 2);
        });
        scale(roar, 1.0 / rms(roar));
        Track mix(n);
        for (size_t i = 0; i < n; ++i) {
            const double x = double(i);
            mix[i] = float(rumble[i] * wobble.at(x) * swell.at(x) + 0.12 * roar[i] * flicker.at(x) +
                           0.55 * events[c][i] * eventNorm);
        }
        out.push_back(std::move(mix));
    }
    return out;
}

}  // namespace loops
