/*
 * The layers start from circular noise, and rain and rustle add short events at random times. In
 * those two, one slow curve drives both the level of the noise and the chance of an event, so they
 * swell together. Wind instead moves its filters with the gusts. Events wrap around the end and
 * the wind's filters run twice over the loop, which keeps the seam closed. The layers share the
 * caller's Rng, so adding or reordering draws changes what follows.
 */
#include "sound_parts.hpp"

#include <algorithm>

namespace loops {

// Control points are spaced by the given seconds: a 60 s loop with slowSeconds of 12 gets 5. Short
// loops still get 2.
GustCurve::GustCurve(size_t frames, double rate, Rng& rng, double slowSeconds, double fastSeconds)
    : slow_(frames, size_t(std::max(2.0, frames / rate / slowSeconds)), rng),
      fast_(frames, size_t(std::max(2.0, frames / rate / fastSeconds)), rng) {}

double GustCurve::at(size_t frame) const {
    const double g = 0.7 * slow_.at(double(frame)) + 0.3 * fast_.at(double(frame));
    // Stretches the middle of the mix so that real calm and full gusts occur: 0.15 or less gives
    // 0, 0.9 or more gives 1, and 0.5 gives about 0.47.
    return std::clamp((g - 0.15) / 0.75, 0.0, 1.0);
}

Track stereoMix(const Track& common, const Track& own, double ownShare) {
    Track out(common.size());
    // The squares of both weights add up to 1, so independent inputs of equal power keep that
    // power: an ownShare of 0.6 pairs with 0.8. ownShare must stay within -1 to 1.
    const double a = std::sqrt(1 - ownShare * ownShare);
    for (size_t i = 0; i < out.size(); ++i) out[i] = float(a * common[i] + ownShare * own[i]);
    return out;
}

Track decayingNoiseBurst(double rate, Rng& rng, double decaySeconds, double centreHz, double q) {
    // Five time constants take the envelope below 1 %, so the cut at the end is faint; the extra 8
    // samples keep very short bursts from being empty.
    const size_t len = size_t(decaySeconds * 5 * rate) + 8;
    Track ev(len);
    Svf band;
    band.tune(centreHz, q, rate);
    const double attack = 0.0004 * rate;
    for (size_t i = 0; i < len; ++i) {
        const double env =
            std::min(1.0, double(i) / attack) * std::exp(-double(i) / (decaySeconds * rate));
        ev[i] = float(band.process(float(rng.normal())).band * env);
    }
    return ev;
}

Track rainLayer(size_t frames, double rate, Rng& rng, const RainSettings& s) {
    // Dividing by the root of f tilts the noise down by 3 dB per octave. Zero frequency is
    // answered first, as it would give 0 / 0.
    Track bed = shapedNoise(frames, rate, rng, [](double f) {
        return f <= 0 ? 0.0
                      : highpassMag(f, 180.0, 1) * lowpassMag(f, 7500.0, 1) / std::sqrt(f / 1000);
    });
    scale(bed, 1.0 / rms(bed));
    const LoopCurve intensity(frames, size_t(frames / rate / 9), rng, 0.75, 1.25);
    bed = [&] {
        Track out(frames);
        for (size_t i = 0; i < frames; ++i) out[i] = float(bed[i] * intensity.at(double(i)));
        return out;
    }();

    Track drops(frames, 0.0f);
    const double seconds = frames / rate;
    // Candidates come at the highest rate and are thinned by the curve: at 100 drops per second
    // there are 125 candidates, and an intensity of 0.75 keeps 60 % of them, or 75.
    const double maxRate = s.dropsPerSecond * 1.25;
    for (double t = rng.exponential(maxRate); t < seconds; t += rng.exponential(maxRate)) {
        if (!rng.chance(intensity.at(t * rate) / 1.25)) continue;
        const double size = std::min(2.2, std::exp(rng.normal() * 0.7));  // mostly small, a few big
        // Squaring widens the spread: a median drop of size 1 gets 0.04, the largest of 2.2 about
        // 0.19.
        const double level = 0.04 * size * size;
        if (rng.chance(0.12)) {
            // a drop landing on something hard: a short, slightly rising "plip"
            const double f0 = rng.range(1800, 4200), decay = rng.range(0.004, 0.012);
            const size_t len = size_t(decay * 5 * rate);
            Track ev(len);
            double phase = 0;
            for (size_t i = 0; i < len; ++i) {
                const double tt = i / rate;
                // The phase is summed step by step because the pitch glides from f0 towards 1.25
                // f0.
                phase += kTwoPi * f0 * (1 + 0.25 * (1 - std::exp(-tt / 0.006))) / rate;
                ev[i] = float(std::sin(phase) * std::exp(-tt / decay) * std::min(1.0, tt / 0.0003));
            }
            addWrapped(drops, ev, t * rate, level * 0.6);
        } else {
            const double decay = rng.range(0.0015, 0.007);
            addWrapped(
                drops,
                decayingNoiseBurst(rate, rng, decay, rng.range(1200, 9000), rng.range(0.8, 2.5)),
                t * rate, level);
        }
    }
    // At unit RMS, dropLevel alone sets the loudness and the drop rate only the texture. The floor
    // covers a loop without drops.
    scale(drops, 1.0 / std::max(1e-9, rms(drops)));
    Track out = bed;
    scale(out, s.bedLevel);
    mixInto(out, drops, s.dropLevel);
    return out;
}

Track windLayer(size_t frames, double rate, Rng& rng, const GustCurve& gusts, double whistle) {
    const Track source = shapedNoise(frames, rate, rng, [](double f) {
        return f <= 0 ? 0.0 : highpassMag(f, 40.0) / std::pow(f / 100.0, 0.25);
    });
    const LoopCurve whistlePitch(frames, size_t(frames / rate / 4), rng, 850, 1500);
    Track out(frames);
    Svf body, low, tone;
    twoPass(frames, [&](size_t i, bool keep) {
        const double g = gusts.at(i);
        // Tuning every 16 frames saves work; frame 0 is included, so each pass starts tuned.
        if (i % 16 == 0) {
            body.tune(200 + 700 * std::pow(g, 1.3), 0.7 + 1.4 * g, rate);
            low.tune(120 + 80 * g, 0.6, rate);
            tone.tune(whistlePitch.at(double(i)) * (0.9 + 0.2 * g), 28, rate);
        }
        const float x = source[i];
        const double level = 0.2 + std::pow(g, 1.6);
        // The whistle is silent up to a gust of 0.6 and then grows with the square, reaching a
        // factor of 0.96 at full gust.
        const double peak = std::max(0.0, g - 0.6);
        const double y = level * (body.process(x).band + 0.6 * low.process(x).low) +
                         whistle * peak * peak * 6 * tone.process(x).band;
        if (keep) out[i] = float(y);
    });
    return out;
}

Channels rustleLayer(size_t frames, double rate, Rng& rng, const GustCurve& gusts, double density) {
    Channels out(2, Track(frames, 0.0f));
    const double seconds = frames / rate;
    const double maxRate = density;
    for (double t = rng.exponential(maxRate); t < seconds; t += rng.exponential(maxRate)) {
        const double g = gusts.at(size_t(t * rate) % frames);
        // A calm still lets 4 % of the candidates through, half a gust 28 % and a full one all.
        if (!rng.chance(0.04 + 0.96 * g * g)) continue;
        const bool crisp = rng.chance(0.3);
        const double decay = crisp ? rng.range(0.0006, 0.002) : rng.range(0.002, 0.009);
        const Track grain = decayingNoiseBurst(
            rate, rng, decay, rng.range(1800, std::min(7500.0, 0.4 * rate)), rng.range(0.7, 1.6));
        const double level =
            (0.3 + g) * std::min(2.0, std::exp(rng.normal() * 0.5)) * (crisp ? 1.2 : 1.0);
        const double pan = rng.range(-0.9, 0.9);
        // Both channels get the same grain at the same time, so only the gains place it.
        addWrapped(out[0], grain, t * rate, level * panLeft(pan));
        addWrapped(out[1], grain, t * rate, level * panRight(pan));
    }
    // The soft "shhh" of many distant leaves under the grains.
    for (auto& track : out) {
        Track hiss = shapedNoise(frames, rate, rng, [rate](double f) {
            return highpassMag(f, 2500.0, 2) * lowpassMag(f, std::min(9000.0, 0.42 * rate), 2);
        });
        // Ties the hiss to the level of the grains in its channel. Each channel draws its own
        // hiss, which makes it sound wide.
        const double norm = rms(track) / std::max(1e-9, rms(hiss));
        for (size_t i = 0; i < frames; ++i) {
            const double g = gusts.at(i);
            track[i] += float(hiss[i] * norm * 0.35 * (0.15 + g));
        }
    }
    return out;
}

}  // namespace loops
