// Forest, night and dripping.
#include <algorithm>

#include "birdsong.hpp"
#include "sound_parts.hpp"
#include "water_drops.hpp"

namespace loops {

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

// The share of the night's dark bed each ear has to itself, and how far a tree cricket's
// trill speeds up or slows down.
constexpr double kOwnNightBed = 0.55;
constexpr double kTrillPaceSwing = 0.06;

Channels renderNight(const LoopFormat& f) {
    Rng rng(0x6e696768ull);
    Rng drift(0x64726966ull);  // pitch and pace drifts, apart from the field's own draws
    const double rate = f.rate;
    const size_t n = f.frames;
    // One chirp pulse: a wing closure, a short near-pure tone that sags a little in pitch.
    auto pulse = [&](double carrier, double pulsePeriod) {
        const size_t length = size_t(0.6 * pulsePeriod * rate);
        Track p(length);
        for (size_t i = 0; i < length; ++i) {
            const double u = double(i) / double(length);
            const double phase = kTwoPi * carrier * (double(i) / rate) * (1 - 0.01 * u);
            p[i] = float(std::pow(std::sin(std::numbers::pi * u), 2) *
                         (std::sin(phase) + 0.08 * std::sin(2 * phase)));
        }
        return p;
    };
    // A field of crickets. Each calls regularly, but at its own rate, which drifts as it
    // warms, tires or answers a neighbour, and each falls silent and starts again on its
    // own. No two share a period, so the chorus never settles into one beat; with many
    // voices overlapping its loudness stays even.
    Channels dry(2, Track(n, 0.0f)), wet(2, Track(n, 0.0f));
    struct Voice {
        double level, wetShare;
    };
    const Voice near{1.0, 0.25}, mid{0.45, 0.45}, far{0.16, 0.8};
    const Voice field[] = {near, near, near, mid, mid, mid, mid, mid,
                           far,  far,  far,  far, far, far, far, far};
    for (const auto& voice : field) {
        const double carrier = rng.range(4050, 4900);
        const double pulseRate = rng.range(30, 50), pulsePeriod = 1.0 / pulseRate;
        const double period = std::exp(rng.range(std::log(0.45), std::log(1.1)));
        const int pulses = 3 + rng.below(3);
        const double pan = rng.range(-0.85, 0.85);
        const double level = voice.level * rng.range(0.7, 1.0);
        const LoopCurve pace(n, size_t(f.seconds() / rng.range(6, 14)), rng, 0.8, 1.25);
        const LoopCurve mood(n, size_t(f.seconds() / rng.range(15, 30)), rng);
        // its song follows its warmth: the pitch a few percent either way, the pulse rate
        // three times as much (at one pulse rate, the pulses' comb of lines would stand
        // still under the carrier, a steady whistle)
        const LoopCurve warmth(n, size_t(f.seconds() / drift.range(8, 16)), drift, 0.97, 1.03);
        const double start = rng.range(0, period);
        for (double t = start; t < start + f.seconds();
             t += period * pace.at(t * rate) * std::exp(rng.normal() * 0.05)) {
            // singing stops and starts over a few chirps, not at a click
            const double singing = std::clamp((mood.at(t * rate) - 0.25) / 0.2, 0.0, 1.0);
            if (singing <= 0) continue;
            const int count = pulses + (rng.chance(0.2) ? (rng.chance(0.5) ? -1 : 1) : 0);
            const double warm = warmth.at(t * rate);
            const double spacing = pulsePeriod / (1 + 3 * (warm - 1));
            const Track p = pulse(carrier * warm, spacing);
            for (int k = 0; k < count; ++k) {
                const double g = singing * level * rng.range(0.85, 1.0) * (k == 0 ? 0.8 : 1.0);
                for (int c = 0; c < 2; ++c) {
                    const double side = g * (c == 0 ? panLeft(pan) : panRight(pan));
                    addWrapped(dry[c], p, (t + k * spacing) * rate, side * (1 - voice.wetShare));
                    addWrapped(wet[c], p, (t + k * spacing) * rate, side * voice.wetShare);
                }
            }
        }
    }
    // Tree crickets further off: lower, near-continuous trills that swell and fade as each
    // pauses. A trill at one pace and pitch is a steady whistle (its pulses' lines stand
    // still in the spectrum), which no meadow has: the pace speeds and slows by a few
    // percent and the pitch wanders with it. The pace is a warp of the loop's time with a
    // whole number of pulses per loop, so the trill stays even across the seam.
    const std::pair<double, double> trills[] = {{2250, 0.02}, {2800, 0.03}, {3350, 0.045}};
    for (const auto& [carrier, level] : trills) {
        const double count = std::round(f.seconds() * rng.range(50, 62));
        const double pulsePeriod = f.seconds() / count;
        const double pan = rng.range(-0.7, 0.7);
        const LoopCurve mood(n, size_t(f.seconds() / rng.range(8, 16)), rng);
        const LoopCurve pitch(n, size_t(f.seconds() / drift.range(3, 6)), drift, 0.975, 1.025);
        // time of pulse k: u + sum a_m sin(2 pi m u) / (2 pi m), u = k / count; its pace
        // 1 + sum a_m cos(2 pi m u) stays within +-kTrillPaceSwing
        const int cycles[] = {3 + drift.below(3), 9 + drift.below(5)};
        const double phases[] = {drift.range(0, kTwoPi), drift.range(0, kTwoPi)};
        auto warp = [&](double u) {
            double w = u;
            for (int m = 0; m < 2; ++m)
                w += kTrillPaceSwing / 2 *
                     (std::sin(kTwoPi * cycles[m] * u + phases[m]) - std::sin(phases[m])) /
                     (kTwoPi * cycles[m]);
            return w;
        };
        for (double k = 0; k < count; ++k) {
            const double t = warp(k / count) * f.seconds();
            const double g =
                level * (0.5 + 0.5 * std::clamp((mood.at(t * rate) - 0.2) / 0.3, 0.0, 1.0));
            const Track p = pulse(carrier * pitch.at(t * rate), pulsePeriod);
            for (int c = 0; c < 2; ++c)
                addWrapped(wet[c], p, t * rate, g * (c == 0 ? panLeft(pan) : panRight(pan)));
        }
    }
    const Track ir = reverbImpulse(rate, 0.9, 6000, 1500, rng);
    // The dark bed is the far night itself, much the same at both ears.
    auto bedNoise = [&] {
        return shapedNoise(n, rate, rng, [](double hz) {
            return highpassMag(hz, 70, 3) * lowpassMag(hz, 250, 2) / std::max(hz / 100, 0.01);
        });
    };
    const Track sharedBed = bedNoise();
    Channels out;
    for (int c = 0; c < 2; ++c) {
        Track mix = dry[c];
        mixInto(mix, convolveCircular(wet[c], ir), 0.9);
        const Track bed = stereoMix(sharedBed, bedNoise(), kOwnNightBed);
        mixInto(mix, bed, 0.25 * rms(mix) / rms(bed));
        Track air = shapedNoise(
            n, rate, rng, [](double hz) { return highpassMag(hz, 100) * lowpassMag(hz, 1200, 2); });
        mixInto(mix, air, 0.06 * rms(mix) / rms(air));
        // the hush of countless insects too far off to pick out, and leaves in a light breeze
        Track hush = shapedNoise(n, rate, rng, [](double hz) {
            return highpassMag(hz, 1200, 2) * lowpassMag(hz, 5000, 2);
        });
        mixInto(mix, hush, 0.08 * rms(mix) / rms(hush));
        out.push_back(std::move(mix));
    }
    return out;
}

// The cave's room tone against the drops' RMS: low air, far trickles at 0.3-1.1 kHz and a
// faint hiss above 1.5 kHz.
constexpr double kCaveRoom = 0.03;
constexpr double kCaveTrickle = 0.06;
constexpr double kCaveAir = 0.015;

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
    // The cave's room tone (its air, trickles too far off to pick out) fills the quiet
    // between drops: much the same at both ears, a part of it each ear's own.
    auto roomNoise = [&] {
        return shapedNoise(n, rate, rng, [](double hz) {
            return highpassMag(hz, 30) * lowpassMag(hz, 300, 2) / std::max(hz / 100, 0.01);
        });
    };
    auto airNoise = [&] {
        return shapedNoise(n, rate, rng, [](double hz) {
            return highpassMag(hz, 1500, 2) * lowpassMag(hz, 9000, 2);
        });
    };
    auto trickleNoise = [&] {
        return shapedNoise(n, rate, rng, [](double hz) {
            return highpassMag(hz, 300, 2) * lowpassMag(hz, 1100, 4);
        });
    };
    const Track sharedRoom = roomNoise(), sharedAir = airNoise(), sharedTrickle = trickleNoise();
    Channels out;
    for (int c = 0; c < 2; ++c) {
        Track ir = reverbImpulse(rate, 1.4, 6000, 1500, irRng);
        // a few early reflections off the walls
        for (int k = 0; k < 5; ++k)
            ir[size_t(rng.range(0.008, 0.045) * rate)] += float(rng.range(0.03, 0.08));
        Track mix = dry[c];
        mixInto(mix, convolveCircular(wet[c], ir), 0.9);
        const double level = rms(mix);
        const Track room = stereoMix(sharedRoom, roomNoise(), 0.5);
        mixInto(mix, room, kCaveRoom * level / rms(room));
        const Track air = stereoMix(sharedAir, airNoise(), 0.5);
        mixInto(mix, air, kCaveAir * level / rms(air));
        const Track trickle = stereoMix(sharedTrickle, trickleNoise(), 0.5);
        mixInto(mix, trickle, kCaveTrickle * level / rms(trickle));
        out.push_back(std::move(mix));
    }
    return out;
}

}  // namespace loops
