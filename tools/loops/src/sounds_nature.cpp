// Forest, night and dripping.
#include <algorithm>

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

namespace {

struct Note {
    double start, length, f0, f1, curve, trillHz, trillDepth;
};

struct Bird {
    std::vector<Note> song;
    double interval, jitter, level, pan, far;
};

Track singPhrase(const std::vector<Note>& notes, double rate, double pitch, double tempo) {
    double end = 0;
    for (const auto& note : notes) end = std::max(end, note.start + note.length);
    Track out(size_t(end * tempo * rate) + 16, 0.0f);
    for (const auto& note : notes) {
        const size_t first = size_t(note.start * tempo * rate),
                     len = size_t(note.length * tempo * rate);
        double phase = 0;
        for (size_t i = 0; i < len; ++i) {
            const double u = double(i) / double(len), t = i / rate;
            const double freq = pitch * (note.f0 + (note.f1 - note.f0) * std::pow(u, note.curve) +
                                         note.trillDepth * std::sin(kTwoPi * note.trillHz * t));
            phase += kTwoPi * freq / rate;
            const double env = std::pow(std::sin(std::numbers::pi * u), 1.4);
            const double second = 2 * freq < 0.45 * rate ? 0.12 * std::sin(2 * phase) : 0.0;
            out[first + i] += float(env * (std::sin(phase) + second));
        }
    }
    return out;
}

std::vector<Bird> forestBirds(Rng& rng) {
    std::vector<Bird> birds;
    {  // a varied warble of quick sweeps
        std::vector<Note> song;
        double t = 0;
        for (int k = 0, count = 6 + rng.below(4); k < count; ++k) {
            const double len = rng.range(0.06, 0.15);
            song.push_back(
                {t, len, rng.range(2200, 4200), rng.range(2200, 4200), rng.range(0.5, 2), 0, 0});
            t += len + rng.range(0.03, 0.08);
        }
        birds.push_back({song, 5.5, 2.0, 1.0, -0.4, 0});
    }
    {  // a two-note call repeated: high glide down, lower note
        std::vector<Note> song;
        for (int k = 0; k < 4; ++k) {
            song.push_back({k * 0.34, 0.11, 5200, 4300, 1, 0, 0});
            song.push_back({k * 0.34 + 0.14, 0.09, 3600, 3500, 1, 0, 0});
        }
        birds.push_back({song, 8.0, 3.0, 0.7, 0.5, 0.3});
    }
    {  // a fast trill
        std::vector<Note> song;
        for (int k = 0; k < 18; ++k)
            song.push_back({k * 0.045, 0.03, 5800 - k * 40.0, 4800 - k * 40.0, 1, 0, 0});
        birds.push_back({song, 10.0, 3.0, 0.45, 0.1, 0.8});
    }
    {  // a slow far whistle with a slide and a little vibrato
        std::vector<Note> song = {{0, 0.42, 2300, 2800, 0.7, 6, 25},
                                  {0.55, 0.35, 2750, 2250, 1.5, 6, 25}};
        birds.push_back({song, 9.5, 3.5, 0.5, -0.7, 0.9});
    }
    {  // two alternating notes, evenly spaced
        std::vector<Note> song;
        for (int k = 0; k < 9; ++k) {
            const double hi = k % 2 ? 4600 : 5400;
            song.push_back({k * 0.31, 0.07, hi + 300, hi - 200, 1, 0, 0});
        }
        birds.push_back({song, 12.0, 4.0, 0.55, 0.75, 0.6});
    }
    return birds;
}

}  // namespace

Channels renderForest(const LoopFormat& f) {
    Rng rng(0x666f7265ull);
    const double rate = f.rate;
    const size_t n = f.frames;
    Channels nearBus(2, Track(n, 0.0f)), farBus(2, Track(n, 0.0f));
    for (const auto& bird : forestBirds(rng)) {
        const double first = rng.range(0, bird.interval);
        double t = first;
        while (t < first + f.seconds() - bird.interval * 0.5) {
            Track phrase =
                singPhrase(bird.song, rate, rng.range(0.97, 1.03), rng.range(0.95, 1.05));
            if (bird.far > 0) {
                OnePole dark;
                dark.tune(6000 - 3500 * bird.far, rate);
                for (auto& s : phrase) s = dark.process(s);
            }
            const double level = bird.level * rng.range(0.7, 1.0);
            for (int c = 0; c < 2; ++c) {
                const double g = level * (c == 0 ? panLeft(bird.pan) : panRight(bird.pan));
                addWrapped(nearBus[c], phrase, t * rate, g * (1 - 0.6 * bird.far));
                addWrapped(farBus[c], phrase, t * rate, g * bird.far);
            }
            t += phrase.size() / rate +
                 std::max(0.8, bird.interval + rng.range(-bird.jitter, bird.jitter));
        }
    }
    const Track ir = reverbImpulse(rate, 1.3, 5000, 1200, rng);
    const GustCurve gusts(n, rate, rng, 9, 2);
    const Channels leaves = rustleLayer(n, rate, rng, gusts, 120);
    Channels out;
    for (int c = 0; c < 2; ++c) {
        Track mix = nearBus[c];
        Track send = farBus[c];
        mixInto(send, nearBus[c], 0.25);
        mixInto(mix, convolveCircular(send, ir), 0.6);
        mixInto(mix, farBus[c], 0.4);
        const double birdsRms = rms(mix);
        Track wind = windLayer(n, rate, rng, gusts, 0.0);
        mixInto(mix, wind, 0.5 * birdsRms / rms(wind));
        mixInto(mix, leaves[c], 0.25 * birdsRms / rms(leaves[c]));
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
    struct Source {
        double pitch, interval, pan, level;
    };
    const Source sources[] = {
        {1150, 1.15, -0.35, 1.0}, {1550, 1.7, 0.4, 0.8}, {1900, 2.6, 0.05, 0.65}};
    for (const auto& src : sources) {
        const double start = rng.range(0, src.interval);
        for (double t = start; t < start + f.seconds() - 0.6 * src.interval;
             t += src.interval * rng.range(0.75, 1.3)) {
            const Track ev =
                risingPlink(rate, src.pitch * rng.range(0.94, 1.06), rng.range(0.3, 0.7),
                            rng.range(0.003, 0.007), rng.range(0.014, 0.03), 0.25);
            const double level = src.level * rng.range(0.6, 1.0);
            for (int c = 0; c < 2; ++c) {
                const double g = level * (c == 0 ? panLeft(src.pan) : panRight(src.pan));
                addWrapped(dry[c], ev, t * rate, g);
                addWrapped(wet[c], ev, t * rate, g * 0.6);
            }
        }
    }
    for (double t = rng.exponential(0.7); t < f.seconds(); t += rng.exponential(0.7)) {
        // distant drops: softer, darker, mostly reverb
        Track ev = risingPlink(rate, rng.range(900, 2100), rng.range(0.3, 0.8), 0.005,
                               rng.range(0.012, 0.025), 0.1);
        OnePole dark;
        dark.tune(2500, rate);
        for (auto& s : ev) s = dark.process(s);
        const double pan = rng.range(-0.9, 0.9), level = rng.range(0.1, 0.3);
        for (int c = 0; c < 2; ++c) {
            const double g = level * (c == 0 ? panLeft(pan) : panRight(pan));
            addWrapped(dry[c], ev, t * rate, g * 0.3);
            addWrapped(wet[c], ev, t * rate, g);
        }
    }
    Rng irRng = rng.fork();
    Channels out;
    for (int c = 0; c < 2; ++c) {
        Track ir = reverbImpulse(rate, 1.9, 6000, 1200, irRng);
        // a few early reflections off the cave walls
        for (int k = 0; k < 5; ++k)
            ir[size_t(rng.range(0.012, 0.06) * rate)] += float(rng.range(0.15, 0.35));
        Track mix = dry[c];
        mixInto(mix, convolveCircular(wet[c], ir), 0.9);
        Track room = shapedNoise(n, rate, rng, [](double hz) {
            return highpassMag(hz, 30) * lowpassMag(hz, 220, 2) / std::max(hz / 100, 0.01);
        });
        mixInto(mix, room, 0.05 * rms(mix) / rms(room));
        out.push_back(std::move(mix));
    }
    return out;
}

}  // namespace loops
