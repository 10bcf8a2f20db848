// Glass Fruit: a short melodic loop of struck glass and bright fruity plucks on a
// pentatonic pattern; 32 steps divide the loop exactly and the tails wrap around.
#include <algorithm>

#include "catalogue.hpp"

namespace loops {

namespace {

double midiHz(int note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// Struck glass: the bending modes of a thin cup (ratios near 1, 2.83, 5.42, 8.77), each
// split into two close modes by the cup's small asymmetry, so every partial shimmers with
// a slow beat. Glass damps little, so the upper partials ring long; the strike itself is
// a tiny bright tick.
Track glassTone(double rate, double hz, Rng& rng) {
    const double ratios[] = {1.0, 2.83, 5.42, 8.77};
    const double levels[] = {1.0, 0.55, 0.3, 0.16};
    const double pitchDamping = std::sqrt(1046.5 / hz);
    const double decays[] = {1.4 * pitchDamping, 0.9 * pitchDamping, 0.5, 0.3};
    const size_t len = size_t(5 * decays[0] * rate);
    Track ev(len, 0.0f);
    for (int p = 0; p < 4; ++p) {
        const double f = hz * ratios[p] * rng.range(0.998, 1.002);
        if (f * 1.01 > 0.45 * rate) break;
        const double split = rng.range(0.7, 2.5) * (1 + p * 0.5);
        const double phase = rng.range(0, kTwoPi);
        for (size_t i = 0; i < len; ++i) {
            const double t = double(i) / rate;
            const double pair =
                0.6 * std::sin(kTwoPi * f * t) + 0.4 * std::sin(kTwoPi * (f + split) * t + phase);
            ev[i] += float(levels[p] * pair * std::exp(-t / decays[p]) * std::min(1.0, t / 0.0008));
        }
    }
    Svf bright;
    bright.tune(6000, 0.7, rate);
    for (size_t i = 0; i < size_t(0.004 * rate); ++i) {
        const double t = double(i) / rate;
        ev[i] += float(0.15 * std::exp(-t / 0.0007) * bright.process(float(rng.normal())).high);
    }
    return ev;
}

// A round, fruity pluck: a sine that drops a little in pitch and dies quickly.
Track fruitPluck(double rate, double hz) {
    const size_t len = size_t(0.5 * rate);
    Track ev(len);
    double phase = 0;
    for (size_t i = 0; i < len; ++i) {
        const double t = i / rate;
        phase += kTwoPi * hz * (1 + 0.5 * std::exp(-t / 0.012)) / rate;
        ev[i] = float((std::sin(phase) + 0.2 * std::sin(2 * phase) * std::exp(-t / 0.03)) *
                      std::exp(-t / 0.09) * std::min(1.0, t / 0.002));
    }
    return ev;
}

}  // namespace

Channels renderGlassFruit(const LoopFormat& f) {
    Rng rng(0x676c6173ull);
    const double rate = f.rate;
    const size_t n = f.frames;
    constexpr int kSteps = 32;
    const double step = double(n) / kSteps;  // in frames; 8.034 s / 32
    // C major pentatonic.
    // The second half answers the first in its own rhythm, so the loop does not sound
    // like two copies of four seconds.
    const int melody[kSteps] = {88, -1, 91, 93, 96,  -1, 93, 91, 88, -1, 86, 88, 91, -1, -1, -1,
                                93, 96, -1, 98, 100, -1, -1, 98, 96, 93, -1, 88, 91, -1, 84, -1};
    const int bass[kSteps] = {72, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 69, -1, -1, -1, -1,
                              -1, -1, -1, 76, -1, -1, -1, -1, -1, -1, 67, -1, -1, -1, -1, -1};
    const int plucks[kSteps] = {-1, -1, 79, -1, -1, -1, 84, -1, -1, -1, 81, 84, -1, -1, 79, -1,
                                -1, 76, -1, -1, -1, 81, -1, -1, 79, -1, -1, -1, 74, -1, -1, 76};
    Channels dry(2, Track(n, 0.0f));
    auto place = [&](const Track& ev, double at, double level, double pan) {
        addWrapped(dry[0], ev, at, level * panLeft(pan));
        addWrapped(dry[1], ev, at, level * panRight(pan));
    };
    for (int s = 0; s < kSteps; ++s) {
        if (melody[s] >= 0) {
            const double accent = s % 4 == 0 ? 1.0 : 0.75;
            place(glassTone(rate, midiHz(melody[s]), rng), s * step, 0.5 * accent,
                  s % 2 ? 0.25 : -0.25);
        }
        if (bass[s] >= 0) place(glassTone(rate, midiHz(bass[s]), rng), s * step, 0.22, 0.0);
        if (plucks[s] >= 0)
            place(fruitPluck(rate, midiHz(plucks[s])), s * step, 0.35, s % 8 < 4 ? -0.4 : 0.4);
    }
    Channels out;
    for (int c = 0; c < 2; ++c) {
        const Track ir = reverbImpulse(rate, 1.8, 10000, 3500, rng);
        Track mix = dry[c];
        mixInto(mix, convolveCircular(dry[c], ir), 0.35);
        out.push_back(std::move(mix));
    }
    return out;
}

}  // namespace loops
