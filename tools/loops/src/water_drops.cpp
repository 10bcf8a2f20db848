#include "water_drops.hpp"

#include <algorithm>

namespace loops {

Track waterDrop(double rate, Rng& rng, const DropShape& s) {
    const double tail = std::max(s.decaySeconds, 0.004);
    const size_t len = size_t(tail * 7 * rate) + 64;
    Track ev(len, 0.0f);
    // The bubble is pinched off a moment after the impact.
    const double bubbleDelay = rng.range(0.0005, 0.003);
    double phase = 0;
    for (size_t i = 0; i < len; ++i) {
        const double t = double(i) / rate - bubbleDelay;
        if (t < 0 || s.bubble <= 0) continue;
        const double f = s.bubbleHz * (1 + s.rise * std::min(1.0, t / (3 * s.decaySeconds)));
        phase += kTwoPi * f / rate;
        // The bubble takes a cycle or two to start ringing; a softer start also keeps its
        // energy near its pitch instead of spreading it down into the low bands.
        const double attack = 0.5 - 0.5 * std::cos(std::numbers::pi * std::min(1.0, t / 0.001));
        const double env = attack * std::exp(-t / s.decaySeconds);
        ev[i] += float(s.bubble * env * std::sin(phase));
    }
    // Impact: white noise with a ~0.4 ms decay, high-passed so it carries no thump.
    Svf hp;
    hp.tune(rng.range(1500, 3500), 0.7, rate);
    const double clickDecay = rng.range(0.0002, 0.0006);
    for (size_t i = 0; i < std::min(len, size_t(clickDecay * 8 * rate) + 2); ++i) {
        const double t = double(i) / rate;
        ev[i] += float(s.click * std::exp(-t / clickDecay) * hp.process(float(rng.normal())).high);
    }
    return ev;
}

}  // namespace loops
