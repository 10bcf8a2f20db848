// Waves and stream.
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

// A damped sine that glides upward: a bubble in the stream, a drop in a cave.
Track risingPlink(double rate, double f0, double rise, double riseTime, double decay,
                  double overtone = 0) {
    const size_t len = size_t(decay * 6 * rate);
    Track ev(len);
    double phase = 0, phase2 = 0;
    for (size_t i = 0; i < len; ++i) {
        const double t = i / rate;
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

Channels renderWaves(const LoopFormat& f) {
    Rng rng(0x77617665ull);
    const double rate = f.rate;
    const size_t n = f.frames;
    struct Train {
        int waves;  // waves per loop: the swell period divides the loop exactly
        double level, pan, delay;
    };
    const Train trains[] = {{9, 1.0, -0.25, 0.03}, {11, 0.75, 0.35, 0.05}, {13, 0.4, 0.0, 0.02}};
    const Track commonNoise = shapedNoise(n, rate, rng, [](double hz) {
        return highpassMag(hz, 40) / std::sqrt(std::max(hz, 1.0) / 100);
    });
    Channels out(2, Track(n, 0.0f));
    for (const auto& train : trains) {
        Track swell(n, 0.0f), brightness(n, 0.0f);
        const double period = f.seconds() / train.waves;
        const double offset = rng.range(0, period);
        for (int k = 0; k < train.waves; ++k) {
            const double start = offset + k * period + rng.range(-0.4, 0.4);
            const double height = rng.range(0.6, 1.0), rise = rng.range(2.4, 3.8),
                         wash = rng.range(2.0, 3.4);
            const size_t len = size_t((rise + wash * 5) * rate);
            Track env(len), bright(len);
            for (size_t i = 0; i < len; ++i) {
                const double t = i / rate;
                if (t < rise) {
                    const double u = t / rise;
                    env[i] = float(height * 0.45 * u * u);
                    bright[i] = float(height * 0.35 * u * u * u);
                } else {
                    const double s = t - rise;
                    const double crash = std::min(1.0, s / 0.3);
                    env[i] = float(height * (0.45 + 0.55 * crash) * std::exp(-s / wash));
                    bright[i] = float(height * (0.35 + 0.65 * crash) * std::exp(-s / (0.5 * wash)));
                }
            }
            addWrapped(swell, env, start * rate);
            addWrapped(brightness, bright, start * rate);
        }
        for (int c = 0; c < 2; ++c) {
            const Track source = stereoMix(
                commonNoise,
                shapedNoise(n, rate, rng,
                            [](double hz) {
                                return highpassMag(hz, 40) / std::sqrt(std::max(hz, 1.0) / 100);
                            }),
                0.6);
            const size_t lag = size_t((c == 0 ? 0 : train.delay) * rate);
            const double gain = train.level * (c == 0 ? panLeft(train.pan) : panRight(train.pan));
            Svf body, foam;
            twoPass(n, [&](size_t i, bool keep) {
                const size_t j = (i + n - lag) % n;
                const double b = brightness[j];
                if (i % 16 == 0) {
                    body.tune(180 + 3200 * std::pow(b, 1.6), 0.6, rate);
                    foam.tune(4000 + 2000 * b, 0.5, rate);
                }
                const double y = swell[j] * body.process(source[i]).low +
                                 0.35 * b * b * foam.process(source[i]).high;
                if (keep) out[c][i] += float(gain * y);
            });
        }
    }
    // The distant surf that never stops.
    for (int c = 0; c < 2; ++c) {
        Track surf = shapedNoise(n, rate, rng, [](double hz) {
            return highpassMag(hz, 30) * lowpassMag(hz, 300, 2) / std::max(hz / 100, 0.01);
        });
        mixInto(out[c], surf, 0.12 * rms(out[c]) / rms(surf));
    }
    return out;
}

Channels renderStream(const LoopFormat& f) {
    Rng rng(0x73747265ull);
    const double rate = f.rate;
    const size_t n = f.frames;
    const Track commonNoise = whiteNoise(n, rng);
    Channels out;
    for (int c = 0; c < 2; ++c) {
        const Track source = stereoMix(commonNoise, whiteNoise(n, rng), 0.8);
        struct Band {
            LoopCurve centre, level;
            double q;
            Svf filter;
        };
        std::vector<Band> bands;
        for (int b = 0; b < 6; ++b)
            bands.push_back({LoopCurve(n, size_t(f.seconds() / rng.range(0.18, 0.4)), rng,
                                       std::log(300.0), std::log(2800.0)),
                             LoopCurve(n, size_t(f.seconds() / rng.range(0.07, 0.16)), rng),
                             rng.range(3.5, 8.0), Svf()});
        Track babble(n);
        twoPass(n, [&](size_t i, bool keep) {
            double y = 0;
            for (auto& band : bands) {
                if (i % 16 == 0)
                    band.filter.tune(std::exp(band.centre.at(double(i))), band.q, rate);
                const double a = std::clamp(band.level.at(double(i)), 0.0, 1.0);
                y += a * a * a * band.filter.process(source[i]).band;
            }
            if (keep) babble[i] = float(y);
        });
        scale(babble, 1.0 / rms(babble));

        Track bed = shapedNoise(n, rate, rng, [](double hz) {
            return highpassMag(hz, 60) * lowpassMag(hz, 700, 2) /
                   std::sqrt(std::max(hz, 1.0) / 100);
        });
        scale(bed, 1.0 / rms(bed));
        Track spray = shapedNoise(n, rate, rng, [](double hz) {
            return highpassMag(hz, 3500, 2) * lowpassMag(hz, 12000, 2);
        });
        scale(spray, 1.0 / rms(spray));

        Track bubbles(n, 0.0f);
        for (double t = rng.exponential(22); t < f.seconds(); t += rng.exponential(22)) {
            const Track ev = risingPlink(rate, rng.range(450, 1600), rng.range(0.3, 0.9),
                                         rng.range(0.006, 0.02), rng.range(0.006, 0.02));
            addWrapped(bubbles, ev, t * rate, std::exp(rng.normal() * 0.7));
        }
        scale(bubbles, 1.0 / rms(bubbles));

        Track mix = babble;
        mixInto(mix, bed, 0.8);
        mixInto(mix, spray, 0.18);
        mixInto(mix, bubbles, 0.22);
        out.push_back(std::move(mix));
    }
    return out;
}

}  // namespace loops
