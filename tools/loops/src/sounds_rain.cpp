// Rain: a light shower heard from a few metres, in the open.
#include <algorithm>

#include "band_shape.hpp"
#include "sound_parts.hpp"

namespace loops {

namespace {

// Mix levels, as RMS ratios against the field of impacts.
constexpr double kNearDrops = 0.55;  // the few drops close by that stand out of the hiss
constexpr double kFarRain = 0.16;    // the dull wash of rain falling farther away

// One impact of a small drop on a leaf or on the ground: the contact lasts well under a
// millisecond, so the sound is a tick that is nearly white; `decay` sets how fast it dies.
void addTick(Track& track, Rng& rng, double at, double rate, double decay, double level) {
    const size_t len = size_t(decay * 5 * rate) + 2;
    Track tick(len);
    for (size_t i = 0; i < len; ++i)
        tick[i] = float(rng.normal() * std::exp(-double(i) / (decay * rate)));
    addWrapped(track, tick, at, level);
}

// A bigger drop landing on a leaf close by: the tick, then the leaf rings briefly.
void addLeafDrop(Track& track, Rng& rng, double at, double rate, double level) {
    addTick(track, rng, at, rate, rng.range(0.0003, 0.0008), level);
    const double hz = rng.range(1500, 4500), decay = rng.range(0.002, 0.006);
    const size_t len = size_t(decay * 5 * rate);
    Track ring(len);
    Svf leaf;
    leaf.tune(hz, rng.range(3, 8), rate);
    for (size_t i = 0; i < len; ++i) {
        const double env = std::exp(-double(i) / (decay * rate));
        ring[i] = float(leaf.process(float(rng.normal())).band * env);
    }
    addWrapped(track, ring, at + 0.0003 * rate, level * 0.8);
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
        addTick(field, rng, t * rate, rate, rng.range(0.00015, 0.0007), size * size);
    }
    return field;
}

// About one drop a second falls close enough to be heard on its own.
Track nearDrops(size_t frames, double rate, Rng& rng, const LoopCurve& intensity) {
    Track drops(frames, 0.0f);
    const double seconds = double(frames) / rate, peakRate = 1.6;
    for (double t = rng.exponential(peakRate); t < seconds; t += rng.exponential(peakRate)) {
        if (!rng.chance(intensity.at(t * rate))) continue;
        const double level = std::min(3.0, std::exp(rng.normal() * 0.45));
        if (rng.chance(0.4))
            addLeafDrop(drops, rng, t * rate, rate, level);
        else
            addTick(drops, rng, t * rate, rate, rng.range(0.0004, 0.0012), level);
    }
    return drops;
}

// What lies between the impacts and the listener: small drops and leaves radiate poorly
// below about a kilohertz (a first-order rise up to there), foliage and air take the top
// off above 9 kHz.
double impactPath(double hz) {
    return hz <= 0 ? 0.0 : highpassMag(hz, 900.0, 1) * lowpassMag(hz, 10500.0, 2);
}

}  // namespace

Channels renderRain(const LoopFormat& f) {
    Rng rng(0x7261696eull);
    const size_t frames = f.frames;
    const double rate = f.rate;
    // the shower thickens and thins over tens of seconds
    const LoopCurve intensity(frames, size_t(double(frames) / rate / 11), rng, 0.55, 1.0);

    const Track path = designFir(rate, 1 << 14, impactPath);
    Track field =
        convolveCircular(impactField(frames, rate, rng, intensity), path, path.size() / 2);
    scale(field, 1.0 / std::max(1e-9, rms(field)));
    Track near = convolveCircular(nearDrops(frames, rate, rng, intensity), path, path.size() / 2);
    scale(near, kNearDrops / std::max(1e-9, rms(near)));

    // Rain over the wider area arrives dull: its highs are lost on the way, what is left
    // is a soft low wash under the hiss that swells with the same intensity.
    Track far = shapedNoise(
        frames, rate, rng,
        BandShape({{40, -14}, {80, -4}, {160, 0}, {400, -4}, {1000, -16}, {3000, -34}}));
    scale(far, kFarRain / std::max(1e-9, rms(far)));

    Track out(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double level = std::sqrt(intensity.at(double(i)));
        out[i] = float(field[i] + near[i] + far[i] * level);
    }
    return {out};
}

}  // namespace loops
