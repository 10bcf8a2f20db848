// Rain: a light shower heard from a few metres, in the open.
#include <algorithm>

#include "band_shape.hpp"
#include "sound_parts.hpp"

namespace loops {

namespace {

// Mix levels against the RMS of the field of impacts: the loudest near drop peaks this many
// dB over it (kept under the limiter's headroom, so the hiss never ducks after a drop), and
// the far wash as an RMS ratio.
constexpr double kNearDropPeakDb = 14.0;
constexpr double kFarRain = 0.12;
// The share of each ear's field of impacts that lands near that ear alone; the rest falls
// a little farther off and reaches both alike.
constexpr double kOwnImpacts = 0.7;

// One impact of a small drop on a leaf or on the ground: the contact lasts well under a
// millisecond, so the sound is a tick that is nearly white; `decay` sets how fast it dies.
Track tick(Rng& rng, double rate, double decay) {
    const size_t len = size_t(decay * 5 * rate) + 2;
    Track out(len);
    for (size_t i = 0; i < len; ++i)
        out[i] = float(rng.normal() * std::exp(-double(i) / (decay * rate)));
    return out;
}

// A bigger drop landing on a leaf close by: the tick, the leaf ringing briefly, and the
// drop breaking up into a few droplets that land over the next 5-20 ms.
Track leafDrop(Rng& rng, double rate) {
    Track out = tick(rng, rate, rng.range(0.0003, 0.0008));
    const double spread = rng.range(0.005, 0.02);
    out.resize(size_t(spread * rate) + out.size(), 0.0f);
    for (int k = 2 + rng.below(5); k > 0; --k)
        addWrapped(out, tick(rng, rate, rng.range(0.0002, 0.0006)), rng.range(0, spread) * rate,
                   rng.range(0.2, 0.6));
    const double hz = rng.range(1500, 4500), decay = rng.range(0.003, 0.01);
    const size_t len = size_t(decay * 5 * rate);
    Track ring(len);
    Svf leaf;
    leaf.tune(hz, rng.range(3, 8), rate);
    for (size_t i = 0; i < len; ++i) {
        const double env = std::exp(-double(i) / (decay * rate));
        ring[i] = float(leaf.process(float(rng.normal())).band * env);
    }
    out.resize(std::max(out.size(), ring.size()), 0.0f);
    addWrapped(out, ring, 0.0003 * rate, 0.8);
    return out;
}

double peak(const Track& t) {
    double p = 0;
    for (const float v : t) p = std::max(p, double(std::abs(v)));
    return p;
}

// Thousands of impacts a second, Poisson in time, their rate following the shower's
// intensity. Sizes are log-normal but narrow: in a light rain most drops are alike, and
// at this density single ticks merge into a grainy hiss.
Track impactField(size_t frames, double rate, Rng& rng, const LoopCurve& intensity) {
    Track field(frames, 0.0f);
    const double seconds = double(frames) / rate, peakRate = 3200.0;
    for (double t = rng.exponential(peakRate); t < seconds; t += rng.exponential(peakRate)) {
        if (!rng.chance(intensity.at(t * rate))) continue;
        const double size = std::min(2.0, std::exp(rng.normal() * 0.35));
        addWrapped(field, tick(rng, rate, rng.range(0.00015, 0.0007)), t * rate, size * size);
    }
    return field;
}

// One or two drops a second fall close enough to be heard on their own, each at its own place
// between the ears; each is scaled by its peak, so the sizes set how far each stands out.
Channels nearDrops(size_t frames, double rate, Rng& rng, const LoopCurve& intensity) {
    Channels drops(2, Track(frames, 0.0f));
    const double seconds = double(frames) / rate, peakRate = 1.8;
    for (double t = rng.exponential(peakRate); t < seconds; t += rng.exponential(peakRate)) {
        if (!rng.chance(intensity.at(t * rate))) continue;
        const double level = std::min(2.5, std::exp(rng.normal() * 0.45));
        const Track drop =
            rng.chance(0.7) ? leafDrop(rng, rate) : tick(rng, rate, rng.range(0.0004, 0.0012));
        const double gain = level / std::max(1e-9, peak(drop)), pan = rng.range(-0.9, 0.9);
        addWrapped(drops[0], drop, t * rate, gain * panLeft(pan) * std::sqrt(2.0));
        addWrapped(drops[1], drop, t * rate, gain * panRight(pan) * std::sqrt(2.0));
    }
    return drops;
}

// What lies between the impacts and the listener: small drops and leaves radiate poorly
// below about a kilohertz (a first-order rise up to there), foliage and air take the top
// off above 9 kHz.
double impactPath(double hz) {
    return hz <= 0 ? 0.0 : highpassMag(hz, 750.0, 1) * lowpassMag(hz, 9000.0, 2);
}

}  // namespace

Channels renderRain(const LoopFormat& f) {
    Rng rng(0x7261696eull);
    const size_t frames = f.frames;
    const double rate = f.rate;
    // the shower thickens and thins over tens of seconds
    const LoopCurve intensity(frames, size_t(double(frames) / rate / 11), rng, 0.45, 1.0);

    const Track path = designFir(rate, 1 << 14, impactPath);
    auto impacts = [&] {
        Track t =
            convolveCircular(impactField(frames, rate, rng, intensity), path, path.size() / 2);
        scale(t, 1.0 / std::max(1e-9, rms(t)));
        return t;
    };
    const Track shared = impacts();
    Channels field;
    for (int c = 0; c < 2; ++c) field.push_back(stereoMix(shared, impacts(), kOwnImpacts));
    Channels near = nearDrops(frames, rate, rng, intensity);
    for (auto& t : near) t = convolveCircular(t, path, path.size() / 2);
    const double nearPeak = std::max(peak(near[0]), peak(near[1]));
    for (auto& t : near) scale(t, std::pow(10.0, kNearDropPeakDb / 20) / std::max(1e-9, nearPeak));

    // Rain over the wider area arrives dull: its highs are lost on the way, what is left
    // is a soft low wash under the hiss that swells with the same intensity, the same in
    // both ears.
    Track far = shapedNoise(
        frames, rate, rng,
        BandShape({{40, -14}, {80, -4}, {160, 0}, {400, -4}, {1000, -16}, {3000, -34}}));
    scale(far, kFarRain / std::max(1e-9, rms(far)));

    Channels out(2, Track(frames));
    for (size_t i = 0; i < frames; ++i) {
        const double level = std::sqrt(intensity.at(double(i)));
        for (int c = 0; c < 2; ++c) out[c][i] = float(field[c][i] + near[c][i] + far[i] * level);
    }
    return out;
}

}  // namespace loops
