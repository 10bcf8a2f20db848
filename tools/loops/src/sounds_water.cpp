// Waves and stream.
#include <algorithm>

#include "band_shape.hpp"
#include "sound_parts.hpp"

namespace loops {

namespace {

// A damped sine that glides upward: a bubble in the stream, a drop in a cave.
Track risingPlink(double rate, double f0, double rise, double riseTime, double decay,
                  double overtone = 0) {
    const size_t len = size_t(decay * 6 * rate);
    Track ev(len);
    double phase = 0, phase2 = 0;
    for (size_t i = 0; i < len; ++i) {
        const double t = double(i) / rate;
        const double f = f0 * (1 + rise * (1 - std::exp(-t / riseTime)));
        phase += kTwoPi * f / rate;
        phase2 += kTwoPi * f * 2.31 / rate;
        const double env = std::min(1.0, t / 0.001) * std::exp(-t / decay);
        ev[i] = float(
            env * (std::sin(phase) + overtone * std::exp(-t / (decay * 0.3)) * std::sin(phase2)));
    }
    return ev;
}

}  // namespace

// The hiss of the last waves' foam that never quite stops between breaks.
constexpr double kFoamFloor = 0.16;

Channels renderWaves(const LoopFormat& f) {
    Rng rng(0x77617666ull);
    const double rate = f.rate;
    const size_t n = f.frames;
    const double seconds = f.seconds();
    // The water's mass under the break: low and mid noise.
    const BandShape bodyShape({{40, -6},
                               {80, 2},
                               {160, 2},
                               {300, 1},
                               {700, -1},
                               {1500, -7},
                               {3000, -15},
                               {6000, -26},
                               {12000, -38}});
    // Foam and spray: many bursting bubbles, broad with its weight around 1-3 kHz.
    const BandShape foamShape({{60, -40},
                               {200, -18},
                               {500, -4},
                               {1000, 0},
                               {2000, -3},
                               {3500, -9},
                               {5500, -15},
                               {8000, -24},
                               {12000, -34}});
    const Track bodyCommon = shapedNoise(n, rate, rng, bodyShape);
    const Track foamCommon = shapedNoise(n, rate, rng, foamShape);

    // Each wave's body swell and foam, per channel; spacing and size vary as on a real shore
    // (groups of bigger sets, small ones between), so no period shows in the loop. A wave
    // swells into its break and the foam washes out before the next: the level rises and
    // falls with each one (a crash in 30 ms would be a step, not a swell).
    Channels body(2, Track(n, 0.0f)), foam(2, Track(n, 0.0f)), splashes(2, Track(n, 0.0f));
    const LoopCurve sets(n, size_t(seconds / 20), rng, 0.3, 1.0);
    const double first = rng.range(0, 3);
    for (double t = first; t < first + seconds - 2.5;) {
        const double height =
            std::clamp(sets.at(t * rate) * std::exp(rng.normal() * 0.22), 0.35, 1.4);
        const double rise = rng.range(0.8, 1.6), crest = rng.range(0.35, 0.7),
                     wash = rng.range(1.0, 1.6), fizz = rng.range(0.8, 1.3),
                     pan = rng.range(-0.6, 0.6);
        const size_t len = size_t((rise + crest + 7 * std::max(wash, fizz)) * rate);
        Track swell(len), froth(len);
        for (size_t i = 0; i < len; ++i) {
            const double s = double(i) / rate - rise - crest;
            if (s < -crest) {  // the swell gathering
                const double u = 1 + (s + crest) / rise;
                swell[i] = float(0.3 * u * u);
                froth[i] = float(0.04 * u * u * u);
            } else if (s < 0) {  // the lip curling over and breaking
                const double u = 0.5 - 0.5 * std::cos(0.5 * kTwoPi * (1 + s / crest));
                swell[i] = float(0.3 + 0.7 * u);
                froth[i] = float(0.04 + 0.96 * u * u);
            } else {
                swell[i] = float(std::exp(-s / wash));
                froth[i] = float(std::exp(-s / fizz));
            }
        }
        for (int c = 0; c < 2; ++c) {
            const double g =
                height * (0.55 + 0.45 * (c == 0 ? panLeft(pan) : panRight(pan)) * 1.41);
            addWrapped(body[c], swell, t * rate, g);
            addWrapped(foam[c], froth, t * rate, g);
        }
        // Spray and single bursting crests on the foam, densest at the break.
        const double broke = t + rise + crest * 0.6;
        for (double s = 0; s < 4 * fizz; s += rng.exponential(18)) {
            if (!rng.chance(std::exp(-s / fizz))) continue;
            const Track ev = decayingNoiseBurst(rate, rng, rng.range(0.003, 0.015),
                                                rng.range(900, 6000), rng.range(0.6, 1.5));
            const double level = height * std::exp(rng.normal() * 0.5);
            const double p = std::clamp(pan + rng.range(-0.4, 0.4), -1.0, 1.0);
            addWrapped(splashes[0], ev, (broke + s) * rate, level * panLeft(p));
            addWrapped(splashes[1], ev, (broke + s) * rate, level * panRight(p));
        }
        t += rng.range(2.2, 4.6);
    }
    const LoopCurve bubbling(n, size_t(seconds / 0.07), rng, 0.7, 1.0);
    const double splashNorm = 1.0 / std::max(rms(splashes[0]), rms(splashes[1]));
    Channels out(2, Track(n, 0.0f));
    for (int c = 0; c < 2; ++c) {
        const Track bodySource = stereoMix(bodyCommon, shapedNoise(n, rate, rng, bodyShape), 0.6);
        const Track foamSource = stereoMix(foamCommon, shapedNoise(n, rate, rng, foamShape), 0.7);
        const double bodyNorm = 1.0 / rms(bodySource), foamNorm = 1.0 / rms(foamSource);
        for (size_t i = 0; i < n; ++i) {
            const double x = double(i);
            const double froth = kFoamFloor + foam[c][i] * bubbling.at(x);
            out[c][i] = float(0.55 * body[c][i] * bodySource[i] * bodyNorm +
                              froth * foamSource[i] * foamNorm + 0.2 * splashes[c][i] * splashNorm);
        }
    }
    return out;
}

Channels renderStream(const LoopFormat& f) {
    Rng rng(0x73747266ull);
    const double rate = f.rate;
    const size_t n = f.frames;
    // Broadband rush of water over stones: little below 200 Hz, flat from 1 to 3 kHz.
    const BandShape bedShape({{40, -70},
                              {100, -46},
                              {160, -9},
                              {250, -5},
                              {400, -5},
                              {630, -2},
                              {1000, 1},
                              {2500, -4},
                              {4000, -12},
                              {6300, -14},
                              {10000, -16},
                              {16000, -22}});
    const Track commonBed = shapedNoise(n, rate, rng, bedShape);
    const Track lowCut = designFir(rate, 8192, [](double hz) { return highpassMag(hz, 180, 4); });
    Channels out;
    for (int c = 0; c < 2; ++c) {
        Track bed = stereoMix(commonBed, shapedNoise(n, rate, rng, bedShape), 0.6);
        scale(bed, 1.0 / rms(bed));
        // The babble: hundreds of small bubbles a second, each a damped resonance a few
        // milliseconds long whose pitch rises as it nears the surface; a few bigger ones.
        // Turbulence breaks the surface in quick bursts, so the bubbles come in clumps.
        const LoopCurve churn(n, size_t(f.seconds() / 0.05), rng, 0, 1);
        Track bubbles(n, 0.0f);
        for (double t = rng.exponential(700); t < f.seconds(); t += rng.exponential(700)) {
            const double c = churn.at(t * rate);
            if (!rng.chance(0.1 + 0.9 * c * c)) continue;
            // a few bigger, louder ones stand out of the babble
            const bool big = rng.chance(0.02);
            const double hz =
                big ? rng.range(500, 1800) : std::exp(rng.range(std::log(500.0), std::log(8000.0)));
            const double decay = rng.range(6, 22) / (std::numbers::pi * hz);
            const Track ev = risingPlink(rate, hz, rng.range(0.05, 0.35), decay, decay);
            const double level =
                std::exp(rng.normal() * 0.7) * std::pow(hz / 1000, 0.15) * (big ? 6.0 : 1.0);
            addWrapped(bubbles, ev, t * rate, level);
        }
        scale(bubbles, 1.0 / rms(bubbles));
        Track mix = bed;
        mixInto(mix, bubbles, 1.2);
        // the bubbles' clicks of onset must not leave a rumble the water does not have
        out.push_back(convolveCircular(mix, lowCut, lowCut.size() / 2));
    }
    return out;
}

}  // namespace loops
