// Stream, fire, waves, forest, night and dripping.
#include <algorithm>

#include "birdsong.hpp"
#include "sound_parts.hpp"
#include "water_drops.hpp"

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

Channels renderFire(const LoopFormat& f) {
    Rng rng(0x66697265ull);
    const double rate = f.rate;
    const size_t n = f.frames;
    auto brownLow = [](double hz) {
        return highpassMag(hz, 30) * lowpassMag(hz, 400, 2) / std::max(hz / 100, 0.01);
    };
    const Track commonRumble = shapedNoise(n, rate, rng, brownLow);
    const LoopCurve wobble(n, size_t(f.seconds() / 0.45), rng, 0.45, 1.15);
    const LoopCurve swell(n, size_t(f.seconds() / 4.0), rng, 0.7, 1.1);
    const LoopCurve flicker(n, size_t(f.seconds() / 0.12), rng, 0.2, 1.0);
    const LoopCurve activity(n, size_t(f.seconds() / 5.0), rng, 5, 20);

    Channels out;
    Channels events(2, Track(n, 0.0f));
    for (double t = rng.exponential(20); t < f.seconds(); t += rng.exponential(20)) {
        if (!rng.chance(activity.at(t * rate) / 20)) continue;
        const double pan = rng.range(-0.8, 0.8);
        const int cluster = rng.chance(0.25) ? 2 + rng.below(3) : 1;
        for (int k = 0; k < cluster; ++k) {
            const double at = t + k * rng.range(0.008, 0.05);
            const double size = std::min(3.0, std::exp(rng.normal() * 0.8));
            const Track ev = decayingNoiseBurst(rate, rng, rng.range(0.0002, 0.0018),
                                                rng.range(2500, 8000), rng.range(0.6, 1.4));
            addWrapped(events[0], ev, at * rate, size * panLeft(pan));
            addWrapped(events[1], ev, at * rate, size * panRight(pan));
        }
    }
    for (double t = rng.exponential(0.45); t < f.seconds(); t += rng.exponential(0.45)) {
        // a louder pop with a little body
        const double pan = rng.range(-0.6, 0.6), size = rng.range(1.2, 2.5);
        Track ev = decayingNoiseBurst(rate, rng, rng.range(0.012, 0.035), rng.range(220, 600), 2.0);
        scale(ev, 2.5);
        mixInto(ev, decayingNoiseBurst(rate, rng, 0.0008, 4000, 0.8));
        addWrapped(events[0], ev, t * rate, size * panLeft(pan));
        addWrapped(events[1], ev, t * rate, size * panRight(pan));
    }
    const double eventNorm = 1.0 / std::max(rms(events[0]), rms(events[1]));
    for (int c = 0; c < 2; ++c) {
        Track rumble = stereoMix(commonRumble, shapedNoise(n, rate, rng, brownLow), 0.5);
        scale(rumble, 1.0 / rms(rumble));
        Track roar = shapedNoise(n, rate, rng, [](double hz) {
            return highpassMag(hz, 500, 2) * lowpassMag(hz, 2200, 2);
        });
        scale(roar, 1.0 / rms(roar));
        Track mix(n);
        for (size_t i = 0; i < n; ++i) {
            const double x = double(i);
            mix[i] = float(rumble[i] * wobble.at(x) * swell.at(x) + 0.12 * roar[i] * flicker.at(x) +
                           0.55 * events[c][i] * eventNorm);
        }
        out.push_back(std::move(mix));
    }
    return out;
}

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

Channels renderForest(const LoopFormat& f) {
    Rng rng(0x666f7265ull);
    const double rate = f.rate;
    const size_t n = f.frames;
    struct Bird {
        Song song;
        double interval;  // mean pause between phrases, seconds
        double level, pan, far;
    };
    // Near singers, a few further off, a dove far away, and a chorus of distant birds
    // that keeps the treetops busy between the near songs.
    std::vector<Bird> birds = {
        {Song::Thrush, 2.5, 1.0, -0.35, 0.1},     {Song::Blackbird, 6.0, 0.5, 0.45, 0.2},
        {Song::Chaffinch, 8.0, 0.75, 0.15, 0.15}, {Song::Wren, 14.0, 0.5, -0.7, 0.25},
        {Song::Tit, 11.0, 0.55, 0.75, 0.35},      {Song::Robin, 4.5, 0.5, -0.1, 0.3},
        {Song::Chiffchaff, 12.0, 0.4, 0.6, 0.5},  {Song::Chaffinch, 10.0, 0.35, -0.55, 0.6},
        {Song::Dove, 25.0, 0.06, 0.3, 0.7}};
    const Song chorus[] = {Song::Thrush, Song::Robin,     Song::Chaffinch, Song::Wren,
                           Song::Tit,    Song::Blackbird, Song::Chiffchaff};
    for (int k = 0; k < 14; ++k)
        birds.push_back({chorus[k % 7], rng.range(3, 9), rng.range(0.2, 0.35), rng.range(-0.9, 0.9),
                         rng.range(0.8, 1.0)});

    Channels nearBus(2, Track(n, 0.0f)), farBus(2, Track(n, 0.0f));
    for (const auto& bird : birds) {
        // Each bird sings in bouts and falls silent between them.
        const LoopCurve mood(n, size_t(f.seconds() / rng.range(20, 40)), rng);
        const double first = rng.range(0, bird.interval);
        const double pitch = rng.range(0.93, 1.07);
        for (double t = first;;) {
            Track phrase = singPhrase(composePhrase(bird.song, rng), rate,
                                      pitch * rng.range(0.98, 1.02), rng.range(0.05, 0.2));
            const double length = double(phrase.size()) / rate;
            if (t + length > first + f.seconds()) break;
            if (mood.at(t * rate) > 0.35) {
                if (bird.far > 0) {
                    // distance takes the top off
                    OnePole dark, darker;
                    dark.tune(9000 - 6000 * bird.far, rate);
                    darker.tune(9000 - 6000 * bird.far, rate);
                    for (auto& v : phrase) v = darker.process(dark.process(v));
                }
                const double level = bird.level * rng.range(0.7, 1.0);
                for (int c = 0; c < 2; ++c) {
                    const double g = level * (c == 0 ? panLeft(bird.pan) : panRight(bird.pan));
                    addWrapped(nearBus[c], phrase, t * rate, g * (1 - 0.7 * bird.far));
                    addWrapped(farBus[c], phrase, t * rate, g * bird.far);
                }
            }
            t += length + bird.interval * std::exp(rng.normal() * 0.4);
        }
    }
    const Track ir = reverbImpulse(rate, 1.4, 5000, 1500, rng);
    const GustCurve gusts(n, rate, rng, 12, 3);
    Channels out;
    for (int c = 0; c < 2; ++c) {
        Track mix = nearBus[c];
        Track send = farBus[c];
        mixInto(send, nearBus[c], 0.2);
        mixInto(mix, convolveCircular(send, ir), 0.9);
        mixInto(mix, farBus[c], 0.3);
        const double birdsRms = rms(mix);
        // Distant air through the canopy: a broad hush around 300-500 Hz, little below.
        Track bed = shapedNoise(n, rate, rng, [](double hz) {
            return highpassMag(hz, 330, 3) * lowpassMag(hz, 540, 4) +
                   0.3 * highpassMag(hz, 60, 2) * lowpassMag(hz, 160, 2);
        });
        for (size_t i = 0; i < n; ++i) bed[i] = float(bed[i] * (0.5 + gusts.at(i)));
        mixInto(mix, bed, 0.018 * birdsRms / rms(bed));
        out.push_back(std::move(mix));
    }
    return out;
}

Channels renderNight(const LoopFormat& f) {
    Rng rng(0x6e696768ull);
    const double rate = f.rate;
    const size_t n = f.frames;
    Channels crickets(2, Track(n, 0.0f));
    struct Cricket {
        double carrier, pulseRate, chirpPeriod, level, pan;
        int pulses;
        bool trill;
    };
    const Cricket choir[] = {
        {4450, 42, 0.62, 1.0, -0.3, 4, false}, {4720, 36, 0.81, 0.55, 0.45, 3, false},
        {4230, 48, 0.55, 0.5, 0.1, 5, false},  {4900, 33, 0.9, 0.28, -0.75, 4, false},
        {4080, 45, 0.7, 0.25, 0.8, 3, false},  {3650, 62, 0, 0.16, -0.1, 0, true}};
    for (const auto& cricket : choir) {
        // pauses in singing, slow and periodic over the loop
        const LoopCurve mood(n, size_t(f.seconds() / 7), rng);
        const double pulsePeriod = 1.0 / cricket.pulseRate;
        const size_t pulseLen = size_t(0.6 * pulsePeriod * rate);
        auto pulse = [&](double carrier) {
            Track p(pulseLen);
            for (size_t i = 0; i < pulseLen; ++i) {
                const double u = double(i) / double(pulseLen);
                const double t = i / rate;
                const double phase = kTwoPi * carrier * t * (1 - 0.01 * u);
                p[i] = float(std::pow(std::sin(std::numbers::pi * u), 2) *
                             (std::sin(phase) + 0.08 * std::sin(2 * phase)));
            }
            return p;
        };
        const double start = rng.range(0, 1);
        if (cricket.trill) {
            // a far, continuous trill in bouts of a few seconds
            for (double t = start; t < start + f.seconds() - 3; t += rng.range(4, 9)) {
                const double bout = rng.range(2, 5);
                const Track p = pulse(cricket.carrier * rng.range(0.99, 1.01));
                for (double u = 0; u < bout; u += pulsePeriod) {
                    const double fade = std::min({1.0, u / 0.5, (bout - u) / 0.5});
                    for (int c = 0; c < 2; ++c)
                        addWrapped(crickets[c], p, (t + u) * rate,
                                   fade * cricket.level *
                                       (c == 0 ? panLeft(cricket.pan) : panRight(cricket.pan)));
                }
            }
            continue;
        }
        const Track p = pulse(cricket.carrier);
        const double period = f.seconds() / std::round(f.seconds() / cricket.chirpPeriod);
        for (double t = start; t < start + f.seconds() - 0.5 * period; t += period) {
            if (mood.at(t * rate) < 0.22) continue;
            const double jitter = rng.range(-0.012, 0.012);
            const int pulses = cricket.pulses + (rng.chance(0.15) ? (rng.chance(0.5) ? -1 : 1) : 0);
            for (int k = 0; k < pulses; ++k) {
                const double level = cricket.level * rng.range(0.85, 1.0) * (k == 0 ? 0.8 : 1.0);
                for (int c = 0; c < 2; ++c)
                    addWrapped(crickets[c], p, (t + jitter + k * pulsePeriod) * rate,
                               level * (c == 0 ? panLeft(cricket.pan) : panRight(cricket.pan)));
            }
        }
    }
    const Track ir = reverbImpulse(rate, 0.9, 6000, 1500, rng);
    Channels out;
    for (int c = 0; c < 2; ++c) {
        Track mix = crickets[c];
        mixInto(mix, convolveCircular(crickets[c], ir), 0.35);
        Track bed = shapedNoise(n, rate, rng, [](double hz) {
            return highpassMag(hz, 25) * lowpassMag(hz, 250, 2) / std::max(hz / 100, 0.01);
        });
        mixInto(mix, bed, 0.25 * rms(mix) / rms(bed));
        Track air = shapedNoise(
            n, rate, rng, [](double hz) { return highpassMag(hz, 100) * lowpassMag(hz, 1200, 2); });
        mixInto(mix, air, 0.06 * rms(mix) / rms(air));
        out.push_back(std::move(mix));
    }
    return out;
}

Channels renderDripping(const LoopFormat& f) {
    Rng rng(0x64726970ull);
    const double rate = f.rate;
    const size_t n = f.frames;
    Channels dry(2, Track(n, 0.0f)), wet(2, Track(n, 0.0f));
    auto place = [&](const Track& ev, double at, double level, double pan, double wetShare) {
        for (int c = 0; c < 2; ++c) {
            const double g = level * (c == 0 ? panLeft(pan) : panRight(pan));
            addWrapped(dry[c], ev, at * rate, g * (1 - wetShare));
            addWrapped(wet[c], ev, at * rate, g * wetShare);
        }
    };
    // Drip points, each falling at its own pace: the bubble sizes they trap cluster
    // around one radius per point, but no two drops ring at quite the same pitch.
    struct Source {
        double bubbleHz, interval, level;
    };
    const Source sources[] = {{1010, 1.6, 1.0}, {1090, 2.5, 0.8}, {1000, 3.6, 0.9},
                              {1180, 4.6, 0.6}, {1040, 2.1, 0.5}, {980, 5.8, 0.7},
                              {1250, 4.1, 0.45}};
    // How hard it drips overall drifts over tens of seconds.
    const LoopCurve spell(n, size_t(f.seconds() / 18), rng, 0.0, 1.0);
    for (const auto& src : sources) {
        const LoopCurve pace(n, size_t(f.seconds() / rng.range(12, 25)), rng, 0.7, 1.8);
        const double pan = rng.range(-0.8, 0.8), wetShare = rng.range(0.2, 0.45);
        const double start = rng.range(0, src.interval);
        for (double t = start; t < start + f.seconds() - 0.5 * src.interval;) {
            const DropShape shape{src.bubbleHz * std::exp(rng.normal() * 0.05),
                                  rng.range(0.02, 0.1), rng.range(0.01, 0.025),
                                  rng.chance(0.12) ? 0.0 : 1.0, rng.range(0.06, 0.3)};
            const double swell = spell.at(t * rate);
            const double level =
                src.level * (0.15 + swell * swell) * std::min(1.8, std::exp(rng.normal() * 0.45));
            place(waterDrop(rate, rng, shape), t, level, pan + rng.range(-0.05, 0.05), wetShare);
            t += src.interval * pace.at(t * rate) * std::exp(rng.normal() * 0.25);
        }
    }
    // Distant drops all over the cave: softer, wetter, any size.
    for (double t = rng.exponential(2.5); t < f.seconds(); t += rng.exponential(2.5)) {
        const DropShape shape{std::exp(rng.range(std::log(900.0), std::log(1400.0))),
                              rng.range(0.03, 0.2), rng.range(0.005, 0.015),
                              rng.chance(0.2) ? 0.0 : 1.0, rng.range(0.03, 0.15)};
        place(waterDrop(rate, rng, shape), t, 0.2 * std::exp(rng.normal() * 0.5),
              rng.range(-0.9, 0.9), 0.8);
    }
    Rng irRng = rng.fork();
    Channels out;
    for (int c = 0; c < 2; ++c) {
        Track ir = reverbImpulse(rate, 1.4, 6000, 1500, irRng);
        // a few early reflections off the walls
        for (int k = 0; k < 5; ++k)
            ir[size_t(rng.range(0.008, 0.045) * rate)] += float(rng.range(0.03, 0.08));
        Track mix = dry[c];
        mixInto(mix, convolveCircular(wet[c], ir), 0.9);
        // A steady floor (air, far trickles): the quiet between drops never drops out.
        const double level = rms(mix);
        Track room = shapedNoise(n, rate, rng, [](double hz) {
            return highpassMag(hz, 30) * lowpassMag(hz, 300, 2) / std::max(hz / 100, 0.01);
        });
        mixInto(mix, room, 0.01 * level / rms(room));
        Track air = shapedNoise(n, rate, rng, [](double hz) {
            return highpassMag(hz, 1500, 2) * lowpassMag(hz, 9000, 2);
        });
        mixInto(mix, air, 0.015 * level / rms(air));
        out.push_back(std::move(mix));
    }
    return out;
}

}  // namespace loops
