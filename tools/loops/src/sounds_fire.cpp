// Fire.
#include <algorithm>

#include "band_shape.hpp"
#include "sound_parts.hpp"

namespace loops {

namespace {

// Lowers the gain around every sample louder than `ceiling`, over a window of +-1.5 ms
// (a running minimum of the needed gain, then a running mean within it, so the gain never
// exceeds what any sample nearby needs and moves smoothly). Circular, like the loop.
void tameClicks(Track& track, double rate, double ceiling) {
    const size_t n = track.size(), w = size_t(0.0015 * rate);
    std::vector<float> need(n), floor(n);
    for (size_t i = 0; i < n; ++i)
        need[i] = float(std::min(1.0, ceiling / std::max(1e-9, double(std::abs(track[i])))));
    for (size_t i = 0; i < n; ++i) {
        float m = 1.0f;
        for (size_t k = 0; k <= 2 * w; ++k) m = std::min(m, need[(i + n + k - w) % n]);
        floor[i] = m;
    }
    const size_t half = w / 2;
    double sum = 0;
    for (size_t k = 0; k <= 2 * half; ++k) sum += floor[(n + k - half) % n];
    for (size_t i = 0; i < n; ++i) {
        const float v = track[i];
        track[i] = float(v * sum / double(2 * half + 1));
        sum += floor[(i + half + 1) % n] - floor[(i + n - half) % n];
    }
}

// How far (dB) the roar, the hiss and the crackling follow the burn; how deep the roar's
// flicker dips; the roar's and the crackling's levels in the mix. A fire never goes quiet
// between crackles: the gas keeps burning while the wood's crackling flares and dies down.
constexpr double kRoarBurnDb = 3.0;
constexpr double kHissBurnDb = 3.0;
constexpr double kCrackleBurnDb = 30.0;
constexpr double kFlickerLow = 0.7;
constexpr double kRoar = 0.15;
constexpr double kCrackles = 5.0;

}  // namespace

Channels renderFire(const LoopFormat& f) {
    Rng rng(0x66697266ull);
    const double rate = f.rate;
    const size_t n = f.frames;
    const double seconds = f.seconds();
    // How hard the fire burns: it flares up and dies down over tens of seconds. The crackling
    // follows it all the way, which gives a real fire its loudness range; the roar and
    // hiss of the burning gas only a little.
    const LoopCurve slow(n, size_t(seconds / 9), rng, 0, 1);
    const LoopCurve medium(n, size_t(seconds / 2.5), rng, 0, 1);
    auto burn = [&](double frame) {
        const double b = std::clamp(0.75 * slow.at(frame) + 0.25 * medium.at(frame), 0.0, 1.0);
        return b * b * (3 - 2 * b);  // dwells near dying down and near flaring up
    };
    auto burnGain = [&](double frame) {
        return std::pow(10.0, (burn(frame) - 1) * kCrackleBurnDb / 20);
    };
    auto hissGain = [&](double frame) {
        return std::pow(10.0, (burn(frame) - 1) * kHissBurnDb / 20);
    };
    auto roarGain = [&](double frame) {
        return std::pow(10.0, (burn(frame) - 1) * kRoarBurnDb / 20);
    };

    // Gas burning off the wood: a soft roar with a body near 300-400 Hz.
    const BandShape roarShape({{40, -4},
                               {100, -6},
                               {200, -4},
                               {330, 0},
                               {450, -4},
                               {700, -17},
                               {1000, -14},
                               {2000, -14},
                               {4000, -18},
                               {8000, -26}});
    // Sap and steam escaping: a hiss whose weight is high, 3-8 kHz.
    const BandShape hissShape(
        {{300, -40}, {1000, -14}, {2000, -5}, {4000, 0}, {6500, 0}, {10000, -5}, {14000, -14}});
    const Track roarCommon = shapedNoise(n, rate, rng, roarShape);
    const Track hissCommon = shapedNoise(n, rate, rng, hissShape);
    const LoopCurve flicker(n, size_t(seconds / 0.09), rng, kFlickerLow, 1.0);
    const LoopCurve sizzle(n, size_t(seconds / 0.03), rng, 0.0, 1.0);

    // Crackles: wood cells bursting, each a click under a millisecond or two, broadband, in a
    // very wide range of sizes (the loudest stand far above the bed) and often in clusters.
    Channels events(2, Track(n, 0.0f));
    // wood catching in spells: crackling comes in bursts of a second or so
    const LoopCurve spells(n, size_t(seconds / 0.7), rng, 0, 1);
    const double maxRate = 60;
    for (double t = rng.exponential(maxRate); t < seconds; t += rng.exponential(maxRate)) {
        const double b = burn(t * rate);
        const double spell = spells.at(t * rate);
        if (!rng.chance((0.15 + 0.85 * b * b) * (0.05 + 0.8 * spell * spell * spell))) continue;
        const double pan = rng.range(-0.8, 0.8);
        const int cluster = rng.chance(0.3) ? 2 + rng.below(4) : 1;
        for (int k = 0; k < cluster; ++k) {
            const double at = t + k * rng.range(0.006, 0.04);
            // A bigger crack releases its energy over longer, not only harder: its peak is
            // held near the others, so the loudest stand out over 10 ms without needing the
            // limiter to flatten them.
            const double energy = std::min(10.0, std::exp(rng.normal() * 1.1));
            const double size = std::min(1.8, std::sqrt(energy)) * burnGain(t * rate);
            Track ev =
                decayingNoiseBurst(rate, rng, rng.range(0.0003, 0.0008) * (0.5 + 0.6 * energy),
                                   rng.range(1200, 8000), rng.range(0.4, 1.0));
            if (rng.chance(0.25))  // some carry on into a short snap of the wood
                mixInto(ev,
                        decayingNoiseBurst(rate, rng, rng.range(0.002, 0.006),
                                           rng.range(1100, 3500), 1.2),
                        0.4);
            addWrapped(events[0], ev, at * rate, size * panLeft(pan));
            addWrapped(events[1], ev, at * rate, size * panRight(pan));
        }
    }
    for (double t = rng.exponential(0.35); t < seconds; t += rng.exponential(0.35)) {
        // a pocket of gas bursting: a loud pop with a little body
        const double pan = rng.range(-0.6, 0.6);
        const double size = rng.range(1.2, 2.2) * burnGain(t * rate);
        Track ev = decayingNoiseBurst(rate, rng, rng.range(0.006, 0.02), rng.range(220, 480), 2.0);
        scale(ev, 1.2);
        mixInto(ev, decayingNoiseBurst(rate, rng, 0.0006, rng.range(2500, 6000), 0.7), 0.8);
        addWrapped(events[0], ev, t * rate, size * panLeft(pan));
        addWrapped(events[1], ev, t * rate, size * panRight(pan));
    }
    const double eventNorm = 1.0 / std::max(rms(events[0]), rms(events[1]));
    // Sparse clicks have a crest far beyond what the file's headroom allows. Turning down the
    // loudest clicks here, each over its own 3 ms, keeps the output limiter from ducking the
    // whole fire after each one, and leaves their waveforms intact (clipped tips make the AAC
    // encoder overshoot).
    for (auto& track : events) {
        scale(track, eventNorm);
        tameClicks(track, rate, 2.5);
    }
    Channels out;
    for (int c = 0; c < 2; ++c) {
        Track roar = stereoMix(roarCommon, shapedNoise(n, rate, rng, roarShape), 0.5);
        scale(roar, 1.0 / rms(roar));
        Track hiss = stereoMix(hissCommon, shapedNoise(n, rate, rng, hissShape), 0.7);
        scale(hiss, 1.0 / rms(hiss));
        Track mix(n);
        for (size_t i = 0; i < n; ++i) {
            const double x = double(i), g = roarGain(x);
            const double s = sizzle.at(x), flame = flicker.at(x);
            mix[i] = float(g * kRoar * roar[i] * flame +
                           hissGain(x) * 0.15 * hiss[i] * (0.3 + s * s) + kCrackles * events[c][i]);
        }
        out.push_back(std::move(mix));
    }
    return out;
}

}  // namespace loops
