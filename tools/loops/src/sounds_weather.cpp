// Wind, thunder and leaves.
#include <algorithm>
#include <optional>

#include "loudness.hpp"
#include "sound_parts.hpp"

namespace loops {

// Mix levels, as RMS ratios: the rolls carry the storm's loudness, the rain between them
// stays audible but ~30 LU below the loudest roll; the other three are faint layers.
constexpr double kThunderOverRain = 45.0;
constexpr double kEavesDrop = 1.5;        // a big nearby drop against the rain's RMS
constexpr double kGrassHiss = 0.01;       // grass hiss against the wind body's raw noise
constexpr double kLeavesWind = 0.3;       // wind under the leaves against the grains' RMS
constexpr double kOwnEddies = 0.6;        // share of the wind's eddies each ear has to itself
constexpr double kLeavesOwnEddies = 0.3;  // the same for the low wind under the leaves

namespace {

// Wind in the open: turbulence, not a resonance. Its broad body sits at 100-600 Hz and
// falls steeply above; a gust raises the level and pushes the corner up (smaller eddies),
// and on top of the slow gusts the air buffets at about 0.5-2 Hz. With two channels, both
// ears feel the same gusts; the eddies reaching each are partly their own (`ownEddies` of
// the body's noise, a third as much of the buffeting, which a listener hears as the
// wind's own movement), the grass hiss by each ear wholly its own.
Channels openWind(size_t frames, double rate, Rng& rng, int channels, double ownEddies) {
    auto bodyNoise = [&] {
        return shapedNoise(frames, rate, rng, [](double hz) {
            return hz <= 0 ? 0.0 : highpassMag(hz, 45.0, 2) * highpassMag(hz, 110.0, 1);
        });
    };
    const double seconds = double(frames) / rate;
    const Track sharedSource = bodyNoise();
    const LoopCurve slow(frames, size_t(std::max(2.0, seconds / 9.0)), rng);
    const LoopCurve gust(frames, size_t(std::max(2.0, seconds / 2.5)), rng);
    const LoopCurve sharedBuffet(frames, size_t(std::max(2.0, seconds / 0.45)), rng);
    // the hiss of grass and twigs in the stream of air, only above a few kHz
    auto grassNoise = [&] {
        return shapedNoise(frames, rate, rng, [](double hz) {
            return highpassMag(hz, 7000.0, 2) * lowpassMag(hz, 14000.0, 2);
        });
    };
    Channels out;
    for (int c = 0; c < channels; ++c) {
        const Track hiss = grassNoise();
        Track source = sharedSource;
        std::optional<LoopCurve> ownBuffet;
        if (channels > 1) {
            source = stereoMix(sharedSource, bodyNoise(), ownEddies);
            ownBuffet.emplace(frames, size_t(std::max(2.0, seconds / 0.45)), rng);
        }
        Track track(frames);
        Svf corner;
        twoPass(frames, [&](size_t i, bool keep) {
            const double x = double(i);
            // the buffeting shakes the body only; the grass hiss follows the mean flow
            const double flow = std::clamp((0.4 * slow.at(x) + 0.35 * gust.at(x)) / 0.75, 0.0, 1.0);
            const double own = ownEddies / 3;
            const double buffet = ownBuffet
                                      ? (1 - own) * sharedBuffet.at(x) + own * ownBuffet->at(x)
                                      : sharedBuffet.at(x);
            const double g = std::clamp(0.75 * flow + 0.25 * buffet, 0.0, 1.0);
            if (i % 16 == 0) {
                const double hz = 170 + 430 * flow * flow;
                corner.tune(hz, 0.6, rate);
            }
            const double body = corner.process(source[i]).low * std::pow(10.0, -16 * (1 - g) / 20);
            const double grass =
                kGrassHiss * flow * hiss[i] * std::pow(10.0, -16 * (1 - flow) / 20);
            if (keep) track[i] = float(body + grass);
        });
        out.push_back(std::move(track));
    }
    return out;
}

// One thunder roll. The first arrival is from the nearest part of the lightning channel:
// for a near strike a cluster of sharp broadband cracks. Sound from the farther, tortuous
// parts of the channel keeps arriving for 10-20 s as rumbling bursts, and since air
// absorbs high frequencies with distance, the rumble's top slides down from about 2 kHz
// to a few hundred Hz. `nearness` in [0, 1] sets how much of that top survives.
Channels thunderRoll(double rate, Rng& rng, double nearness) {
    const double seconds = rng.range(10, 20);
    const size_t len = size_t(seconds * rate);
    const double topStart = 500 + 1700 * nearness, topEnd = rng.range(260, 420),
                 slide = rng.range(2.5, 5.0);
    struct Arrival {
        double at, attack, decay, height;
    };
    std::vector<Arrival> arrivals;
    const int count = 8 + rng.below(14);
    for (int a = 0; a < count; ++a) {
        // arrivals crowd the start (the near, loud part of the channel), then thin out
        const double at = 0.25 + (seconds - 3) * std::pow(rng.uniform(), 1.6);
        const double fade = std::exp(-at / (0.45 * seconds));
        arrivals.push_back({at, rng.range(0.05, 0.5), rng.range(0.4, 2.2),
                            fade * std::min(3.0, std::exp(rng.normal() * 0.6))});
    }
    // Each stretch of the channel arrives as its own short peal: a rattle of pulses
    // (6-14 a second) that makes the rumble flutter rather than drone.
    Track peals(len, 0.0f);
    {
        const double pealRate = rng.range(6, 14);
        Track pulse(size_t(0.6 * rate));
        const double pulseDecay = rng.range(0.04, 0.15);
        for (size_t i = 0; i < pulse.size(); ++i)
            pulse[i] = float(std::min(1.0, double(i) / (0.005 * rate)) *
                             std::exp(-double(i) / (pulseDecay * rate)));
        for (double t = rng.exponential(pealRate); t < seconds; t += rng.exponential(pealRate))
            addWrapped(peals, pulse, t * rate, std::min(4.0, std::exp(rng.normal() * 0.8)));
        scale(peals, 0.65 / std::max(1e-9, [&] {
                         double sum = 0;
                         for (float v : peals) sum += v;
                         return sum / double(len);
                     }()));
    }
    auto envelope = [&](double t) {
        double env = 0.15 * std::exp(-t / (0.5 * seconds));
        for (const auto& a : arrivals) {
            const double d = t - a.at;
            if (d < -a.attack) continue;
            env += a.height * (d < 0 ? 0.5 + 0.5 * std::cos(std::numbers::pi * d / a.attack)
                                     : std::exp(-d / a.decay));
        }
        const double onset = std::min(1.0, t / 0.03), tail = std::min(1.0, (seconds - t) / 1.5);
        return env * onset * tail;
    };
    // pink source: the rumble's band levels stay level up to its moving top
    auto pink = [&](Rng& r) {
        return shapedNoise(len, rate, r, [](double f) {
            return f <= 0 ? 0.0 : highpassMag(f, 32.0, 2) / std::sqrt(f / 100.0);
        });
    };
    Rng sharedRng = rng.fork();
    const Track common = pink(sharedRng);
    const double pan = rng.range(-0.5, 0.5);
    Channels out(2, Track(len));
    for (int c = 0; c < 2; ++c) {
        Rng ownRng = rng.fork();
        const Track own = pink(ownRng);
        Svf lp1, lp2, split;
        split.tune(1500, 0.5, rate);
        for (size_t i = 0; i < len; ++i) {
            const double t = double(i) / rate;
            if (i % 32 == 0) {
                const double top = topEnd + (topStart - topEnd) * std::exp(-t / slide);
                lp1.tune(top, 0.55, rate);
                lp2.tune(top * 2.5, 0.6, rate);
            }
            const float x = float(0.8 * common[i] + 0.6 * own[i]);
            // the peals rattle the low rumble; its top, from the nearest stretch, is
            // a smoother roar
            const float y = lp2.process(lp1.process(x).low).low;
            const float low = split.process(y).low;
            out[c][i] = float(envelope(t) * (low * (0.35 + peals[i]) + (y - low)));
        }
    }
    if (nearness > 0.45) {
        // the crack: a tearing burst of broadband impulses over the first 0.4-1.2 s,
        // crowded at its start and reaching 5-10 kHz
        const double top = 5000 + 5000 * (nearness - 0.45) / 0.55;
        const int cracks = 40 + rng.below(41);
        const double tear = rng.range(0.4, 1.2);
        const double loud = rms(out[0]) * 2.0 * std::pow(nearness, 3) / std::sqrt(cracks / 5.0);
        for (int k = 0; k < cracks; ++k) {
            const double decay = rng.range(0.01, 0.05);
            Track crack(size_t(decay * 6 * rate));
            // like a shock wave's N-pulse: most energy near a few hundred Hz, falling
            // 6 dB per octave above, up to the top
            Svf hp, lp, lp2;
            OnePole tilt;
            hp.tune(rng.range(150, 400), 0.7, rate);
            lp.tune(top, 0.7, rate);
            lp2.tune(top, 0.7, rate);
            tilt.tune(rng.range(400, 900), rate);
            for (size_t i = 0; i < crack.size(); ++i) {
                const double env = std::min(1.0, double(i) / (0.0005 * rate)) *
                                   std::exp(-double(i) / (decay * rate));
                crack[i] = float(
                    lp2.process(lp.process(tilt.process(hp.process(float(rng.normal())).high)).low)
                        .low *
                    env);
            }
            scale(crack, loud * std::exp(rng.normal() * 0.4) / std::max(1e-9, rms(crack)) *
                             std::sqrt(decay / 0.03));
            const double at = std::pow(rng.uniform(), 2) * tear;
            for (int c = 0; c < 2; ++c)
                addWrapped(out[c], crack, at * rate, std::exp(-at / (0.5 * tear)));
        }
    }
    scale(out[0], panLeft(pan));
    scale(out[1], panRight(pan));
    return out;
}

// Pulls the thunder's peaks down (linked across channels, smooth gain) so that the mix
// stays within `headroomDb` of its own loudness. The final limiter then has nothing left
// to catch, and the rain under a roll keeps its level.
void tameThunderPeaks(Channels& thunder, const Channels& rain, double rate, double headroomDb) {
    const size_t n = thunder[0].size();
    const size_t hold = size_t(0.01 * rate);
    for (int round = 0; round < 3; ++round) {
        Channels mix = rain;
        for (size_t c = 0; c < mix.size(); ++c) mixInto(mix[c], thunder[c]);
        const double ceiling = std::pow(10.0, (integratedLufs(mix, int(rate)) + headroomDb) / 20);
        std::vector<double> need(n, 1.0);
        for (size_t i = 0; i < n; ++i) {
            double peak = 0;
            for (const auto& t : mix) peak = std::max(peak, double(std::abs(t[i])));
            if (peak > ceiling) need[i] = ceiling / peak;
        }
        // hold each need for 10 ms either side, then release slowly; on the circle
        std::vector<double> held(n, 1.0);
        for (size_t i = 0; i < n; ++i)
            if (need[i] < 1.0)
                for (size_t k = 0; k <= 2 * hold; ++k) {
                    const size_t j = (i + n + k - hold) % n;
                    held[j] = std::min(held[j], need[i]);
                }
        // the gain eases down over 0.25 s before a peak and back up after it
        const double ease = 1.0 - std::exp(-1.0 / (0.25 * rate));
        std::vector<double> gain(held);
        for (int direction = 0; direction < 2; ++direction) {
            double g = 1.0;
            for (int pass = 0; pass < 2; ++pass)
                for (size_t k = 0; k < n; ++k) {
                    const size_t i = direction == 0 ? k : n - 1 - k;
                    g = held[i] < g ? held[i] : g + (1.0 - g) * ease;
                    if (pass == 1) gain[i] = std::min(gain[i], g);
                }
        }
        for (size_t i = 0; i < n; ++i)
            for (auto& t : thunder) t[i] = float(t[i] * gain[i]);
    }
}

}  // namespace

Channels renderWind(const LoopFormat& f) {
    Rng rng(0x77696e64ull);
    return openWind(f.frames, f.rate, rng, 2, kOwnEddies);
}

Channels renderLeaves(const LoopFormat& f) {
    Rng rng(0x6c656166ull);
    Channels out(2, Track(f.frames, 0.0f));
    const double seconds = f.seconds();
    // Dry leaves crackle in flurries: a puff of air turns a few leaves over for a moment,
    // about twice a second, each its own size and place; between them a steady
    // scatter of stray grains keeps the rustle from falling silent.
    auto addGrain = [&](double at, double level, double pan) {
        const bool crisp = rng.chance(0.35);
        const double decay = crisp ? rng.range(0.0005, 0.0015) : rng.range(0.0015, 0.006);
        const double centre = 700 * std::pow(7.0, rng.uniform());
        const Track grain = decayingNoiseBurst(f.rate, rng, decay, centre, rng.range(0.7, 1.5));
        const double gain = level * std::min(2.5, std::exp(rng.normal() * 0.45));
        addWrapped(out[0], grain, at * f.rate, gain * panLeft(pan));
        addWrapped(out[1], grain, at * f.rate, gain * panRight(pan));
    };
    const LoopCurve breeze(f.frames, 4, rng, 0.15, 1.5);  // a few slow swells per loop
    for (double t = rng.range(0, 0.5); t < seconds; t += rng.range(0.15, 0.85)) {
        const double length = rng.range(0.15, 0.9);
        const double size = breeze.at(t * f.rate) * std::min(1.8, std::exp(rng.normal() * 0.4));
        const double density = rng.range(400, 1200);
        const double pan = rng.range(-0.8, 0.8);
        for (double u = rng.exponential(density); u < length; u += rng.exponential(density)) {
            const double shape = std::sin(std::numbers::pi * u / length);
            if (rng.chance(shape))
                addGrain(t + u, size * shape, std::clamp(pan + rng.range(-0.2, 0.2), -1.0, 1.0));
        }
    }
    for (double t = rng.exponential(250); t < seconds; t += rng.exponential(250))
        addGrain(t, 0.3, rng.range(-0.9, 0.9));
    // the moving air itself, beneath, felt alike by both ears
    const double level = rms(out[0]);
    const Channels wind = openWind(f.frames, f.rate, rng, 2, kLeavesOwnEddies);
    for (int c = 0; c < 2; ++c) mixInto(out[c], wind[c], kLeavesWind * level / rms(wind[c]));
    return out;
}

Channels renderThunder(const LoopFormat& f) {
    Rng rng(0x7468756eull);
    Channels rain;
    for (int c = 0; c < 2; ++c)
        rain.push_back(rainLayer(f.frames, f.rate, rng,
                                 {.dropsPerSecond = 160, .bedLevel = 1.0, .dropLevel = 0.6}));
    // Rain heard under a storm's shelter: its hiss softened above 3 kHz.
    const Track shelter =
        designFir(f.rate, 1 << 12, [](double hz) { return lowpassMag(hz, 3000, 2); });
    for (auto& t : rain) t = convolveCircular(t, shelter, shelter.size() / 2);
    const double rainRms = rms(rain[0]);
    // Big drops from the eaves and leaves close by, which stand out of the hiss.
    for (double t = rng.exponential(2.0); t < f.seconds(); t += rng.exponential(2.0)) {
        const Track drop = decayingNoiseBurst(f.rate, rng, rng.range(0.0015, 0.004),
                                              rng.range(1500, 5000), rng.range(1.0, 2.0));
        const double gain = kEavesDrop * rainRms / rms(drop) * std::exp(rng.normal() * 0.4);
        const double pan = rng.range(-0.8, 0.8);
        addWrapped(rain[0], drop, t * f.rate, gain * panLeft(pan));
        addWrapped(rain[1], drop, t * f.rate, gain * panRight(pan));
    }
    // Strikes at irregular intervals, at very different distances: a few near ones with
    // a crack, more far ones that only rumble, 10-20 dB apart.
    const double seconds = f.seconds();
    const int count = 8;
    std::vector<double> gaps(count);
    double total = 0;
    for (auto& g : gaps) total += (g = rng.range(0.3, 2.0));
    const double nearness[count] = {0.95, 0.3, 0.75, 0.1, 0.5, 0.2, 0.6, 0.4};
    Channels thunder(2, Track(f.frames, 0.0f));
    double at = rng.range(0, seconds);
    for (int k = 0; k < count; ++k) {
        const double near = std::clamp(nearness[k] + rng.range(-0.08, 0.08), 0.0, 1.0);
        const double levelDb = -20 * (1 - near);
        Channels roll = thunderRoll(f.rate, rng, near);
        const double norm = std::pow(10.0, levelDb / 20) / std::max(1e-9, rms(roll[0]));
        for (int c = 0; c < 2; ++c) addWrapped(thunder[c], roll[c], at * f.rate, norm);
        at += gaps[k] / total * seconds;
    }
    const double thunderRms = std::max(rms(thunder[0]), rms(thunder[1]));
    for (auto& t : thunder) scale(t, kThunderOverRain * rainRms / thunderRms);
    tameThunderPeaks(thunder, rain, f.rate, 14.0);
    for (int c = 0; c < 2; ++c) mixInto(rain[c], thunder[c]);
    return rain;
}

}  // namespace loops
