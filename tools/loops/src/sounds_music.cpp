// Glass Fruit: a short melodic loop of glassy mallets and soft fruity plucks on a
// pentatonic pattern; 32 steps divide the loop exactly and the tails wrap around.
#include <algorithm>

#include "catalogue.hpp"

namespace loops {

namespace {

double midiHz(int note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// A few inharmonic partials (a free bar), fast attack, exponential decays.
Track glassTone(double rate, double hz, Rng& rng) {
    const double ratios[] = {1.0, 2.756, 5.404, 8.933};
    const double levels[] = {1.0, 0.32, 0.12, 0.05};
    const double pitchDamping = std::sqrt(523.25 / hz);
    const double decays[] = {1.1 * pitchDamping, 0.42 * pitchDamping, 0.18, 0.08};
    const size_t len = size_t(5 * decays[0] * rate);
    Track ev(len, 0.0f);
    for (int p = 0; p < 4; ++p) {
        const double f = hz * ratios[p] * rng.range(0.998, 1.002);
        if (f > 0.45 * rate) break;
        for (size_t i = 0; i < len; ++i) {
            const double t = i / rate;
            ev[i] += float(levels[p] * std::sin(kTwoPi * f * t) * std::exp(-t / decays[p]) *
                           std::min(1.0, t / 0.0015));
        }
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
    const int melody[kSteps] = {76, -1, 79, 81, 84, -1, 81, 79, 76, -1, 74, 76, 79, -1, -1, -1,
                                81, -1, 84, 86, 88, -1, 86, 84, 81, -1, 79, 76, 74, -1, 72, -1};
    const int bass[4] = {60, 57, 64, 55};
    const int plucks[8] = {67, 72, 69, 72, 64, 69, 67, 62};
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
        if (s % 8 == 0) place(glassTone(rate, midiHz(bass[s / 8]), rng), s * step, 0.45, 0.0);
        if (s % 4 == 2)
            place(fruitPluck(rate, midiHz(plucks[s / 4])), s * step, 0.35, s % 8 == 2 ? -0.4 : 0.4);
    }
    Channels out;
    for (int c = 0; c < 2; ++c) {
        const Track ir = reverbImpulse(rate, 1.8, 7000, 1800, rng);
        Track mix = dry[c];
        mixInto(mix, convolveCircular(dry[c], ir), 0.35);
        out.push_back(std::move(mix));
    }
    return out;
}

}  // namespace loops
