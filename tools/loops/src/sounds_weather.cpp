// Rain, wind, thunder and leaves.
#include <algorithm>

#include "sound_parts.hpp"

namespace loops {

Channels renderRain(const LoopFormat& f) {
    Rng rng(0x7261696eull);
    return {rainLayer(f.frames, f.rate, rng,
                      {.dropsPerSecond = 280, .bedLevel = 1.0, .dropLevel = 0.75})};
}

Channels renderWind(const LoopFormat& f) {
    Rng rng(0x77696e64ull);
    const GustCurve gusts(f.frames, f.rate, rng, 8.0, 1.6);
    return {windLayer(f.frames, f.rate, rng, gusts, 0.5)};
}

Channels renderLeaves(const LoopFormat& f) {
    Rng rng(0x6c656166ull);
    const GustCurve gusts(f.frames, f.rate, rng, 3.2, 0.9);
    Channels out = rustleLayer(f.frames, f.rate, rng, gusts, 1100);
    const double level = rms(out[0]);
    for (auto& track : out) {
        Track wind = windLayer(f.frames, f.rate, rng, gusts, 0.0);
        mixInto(track, wind, 0.35 * level / rms(wind));
    }
    return out;
}

namespace {

// A distant roll: low-passed brown noise with a slow attack, a long decay and a few
// rumbling sub-peaks inside.
Channels thunderRoll(double rate, Rng& rng) {
    const double seconds = rng.range(10, 15);
    const size_t len = size_t(seconds * rate);
    const double cutoff = rng.range(110, 280), attack = rng.range(0.5, 1.6),
                 decay = rng.range(2.0, 3.4);
    struct Bump {
        double at, width, height;
    };
    std::vector<Bump> bumps;
    const int count = 3 + rng.below(4);
    for (int b = 0; b < count; ++b)
        bumps.push_back(
            {rng.range(0.2, 0.6 * seconds), rng.range(0.25, 1.1), rng.range(0.35, 1.0)});
    const double pan = rng.range(-0.6, 0.6);
    Channels out(2, Track(len));
    Rng shared = rng.fork();
    for (int c = 0; c < 2; ++c) {
        Rng own = rng.fork();
        Rng common = shared;  // both channels share most of the rumble
        Svf lp1, lp2;
        lp1.tune(cutoff, 0.6, rate);
        lp2.tune(cutoff * 1.3, 0.7, rate);
        double brown = 0;
        for (size_t i = 0; i < len; ++i) {
            const double t = i / rate;
            const double x = 0.8 * common.normal() + 0.45 * own.normal();
            brown = 0.997 * brown + x * 0.05;
            double env = 0.35;
            for (const auto& b : bumps)
                env += b.height * std::exp(-0.5 * std::pow((t - b.at) / b.width, 2));
            const double rise =
                t < attack ? 0.5 - 0.5 * std::cos(std::numbers::pi * t / attack) : 1.0;
            env *= rise * std::exp(-t / decay) * std::min(1.0, (seconds - t) / 1.0);
            out[c][i] = float(lp2.process(lp1.process(float(brown)).low).low * env);
        }
        scale(out[c], c == 0 ? panLeft(pan) : panRight(pan));
    }
    return out;
}

}  // namespace

Channels renderThunder(const LoopFormat& f) {
    Rng rng(0x7468756eull);
    Channels out;
    for (int c = 0; c < 2; ++c)
        out.push_back(rainLayer(f.frames, f.rate, rng,
                                {.dropsPerSecond = 160, .bedLevel = 1.0, .dropLevel = 0.6}));
    const double rainRms = rms(out[0]);
    Channels rolls(2, Track(f.frames, 0.0f));
    const double seconds = f.seconds();
    const int count = int(std::round(seconds / 29.0));
    const double start = rng.range(0, seconds);
    for (int k = 0; k < count; ++k) {
        const double at = start + k * seconds / count + rng.range(-4, 4);
        const double level = rng.range(0.55, 1.0);
        Channels roll = thunderRoll(f.rate, rng);
        for (int c = 0; c < 2; ++c) addWrapped(rolls[c], roll[c], at * f.rate, level);
    }
    const double norm = 1.7 * rainRms / std::max(1e-9, std::max(rms(rolls[0]), rms(rolls[1])));
    for (int c = 0; c < 2; ++c) mixInto(out[c], rolls[c], norm);
    return out;
}

}  // namespace loops
