/*
 * Composes short bird phrases as lists of timed frequency sweeps and turns them into samples.
 * composePhrase picks the builder for a song, which draws its varied values from the caller's Rng
 * and places syllables in seconds from the phrase start. singPhrase then adds each syllable into
 * one track as a faded sine with up to two overtones. Sample rate and pitch scaling enter only at
 * that second stage, so a phrase can be rendered at several rates.
 */
#include "birdsong.hpp"

#include <algorithm>

namespace loops {

namespace {

// Leaves modulation at 0 and level at 1, the defaults of Syllable, so callers set those only where
// they differ. A curve of 1 is a straight glide.
Syllable sweep(double start, double length, double f0, double f1, double curve = 1) {
    return {start, length, f0, f1, curve};
}

// A bird repeats one or two syllable types a few times: the thrush's motif.
Phrase thrush(Rng& rng) {
    Phrase p;
    double t = 0;
    for (int motif = 0, motifs = 1 + rng.below(2); motif < motifs; ++motif) {
        // The motif is composed once with times counted from its own start, then copied, so its
        // repeats sound identical.
        Phrase unit;
        double u = 0;
        for (int k = 0, count = 1 + rng.below(3); k < count; ++k) {
            const double len = rng.range(0.04, 0.14);
            Syllable s =
                sweep(u, len, rng.range(2200, 5200), rng.range(2200, 5200), rng.range(0.4, 2.5));
            if (rng.chance(0.35)) s.fmHz = rng.range(40, 90), s.fmDepth = rng.range(100, 400);
            s.level = rng.range(0.6, 1.0);
            unit.push_back(s);
            u += len + rng.range(0.02, 0.06);
        }
        for (int r = 0, repeats = 2 + rng.below(3); r < repeats; ++r) {
            // Taken by value: shifting a reference would change the motif itself and add up the
            // offsets from one repeat to the next.
            for (auto s : unit) {
                s.start += t;
                p.push_back(s);
            }
            // u already includes the pause after the last syllable, so repeats are at least 0.02 +
            // 0.05 = 0.07 s apart.
            t += u + rng.range(0.05, 0.12);
        }
        t += rng.range(0.1, 0.3);
    }
    return p;
}

// Mellow fluted notes, then a quick high twitter.
Phrase blackbird(Rng& rng) {
    Phrase p;
    double t = 0;
    for (int k = 0, count = 3 + rng.below(3); k < count; ++k) {
        const double len = rng.range(0.12, 0.3), f = rng.range(1750, 3300);
        Syllable s = sweep(t, len, f, f * rng.range(0.9, 1.2), rng.range(0.5, 2));
        s.fmHz = rng.range(5, 9), s.fmDepth = rng.range(10, 40);
        p.push_back(s);
        t += len + rng.range(0.03, 0.08);
    }
    for (int k = 0, count = 3 + rng.below(6); k < count; ++k) {
        const double len = rng.range(0.02, 0.05);
        Syllable s = sweep(t, len, rng.range(4000, 6500), rng.range(3000, 6000));
        s.level = 0.5;
        p.push_back(s);
        t += len + rng.range(0.01, 0.03);
    }
    return p;
}

// A falling, accelerating trill with a flourish at the end.
Phrase chaffinch(Rng& rng) {
    Phrase p;
    double t = 0, f = rng.range(4800, 5600), gap = 0.13;
    for (int k = 0, count = 8 + rng.below(6); k < count; ++k) {
        p.push_back(sweep(t, 0.04, f, f * 0.8, 0.8));
        t += gap;
        // The gap shrinks from 0.13 to 0.121, 0.112 and so on. The floor of 0.06 stays above the
        // note length of 0.04, so the notes never run into each other.
        gap = std::max(0.06, gap * 0.93);
        f *= rng.range(0.96, 0.985);
    }
    Syllable end =
        sweep(t + 0.02, rng.range(0.15, 0.25), rng.range(4200, 5000), rng.range(2400, 3000), 0.6);
    end.fmHz = 25, end.fmDepth = 250;
    p.push_back(end);
    return p;
}

// Long, fast, loud trills, each run on its own pitch.
Phrase wren(Rng& rng) {
    Phrase p;
    double t = 0;
    for (int run = 0, runs = 3 + rng.below(3); run < runs; ++run) {
        // Drawn once per run, so all its notes share one sweep and tempo. At a rate of 20, a note
        // lasts 0.035 s in a slot of 0.05 s, which leaves a short silence between notes.
        const double f = rng.range(4200, 7000), rate = rng.range(14, 24);
        const double f1 = f * rng.range(0.7, 1.15);
        for (int k = 0, count = 6 + rng.below(14); k < count; ++k) {
            p.push_back(sweep(t, 0.7 / rate, f, f1));
            t += 1 / rate;
        }
        t += rng.range(0.03, 0.1);
    }
    return p;
}

// "Tea-cher tea-cher": a high and a low note, repeated.
Phrase tit(Rng& rng) {
    Phrase p;
    const double hi = rng.range(5000, 6200), lo = rng.range(3000, 3600),
                 period = rng.range(0.26, 0.34);
    for (int k = 0, count = 4 + rng.below(5); k < count; ++k) {
        p.push_back(sweep(k * period, 0.09, hi, hi * 0.95));
        // The low note ends 0.19 s into a period of at least 0.26 s, clear of the next high one.
        p.push_back(sweep(k * period + 0.12, 0.07, lo, lo * 0.92));
    }
    return p;
}

// Two pitches in an irregular order, evenly spaced.
Phrase chiffchaff(Rng& rng) {
    Phrase p;
    const double a = rng.range(5200, 6000), b = a * rng.range(0.78, 0.85);
    for (int k = 0, count = 7 + rng.below(8); k < count; ++k) {
        const double f = rng.chance(0.5) ? a : b;
        p.push_back(sweep(k * rng.range(0.3, 0.38), 0.07, f * 1.06, f * 0.92));
    }
    return p;
}

// Thin, high, varied notes: slides, short trills and warbles.
Phrase robin(Rng& rng) {
    Phrase p;
    double t = 0;
    for (int k = 0, count = 6 + rng.below(8); k < count; ++k) {
        const double len = rng.range(0.03, 0.2);
        // The two ends are drawn independently, so a note may rise or fall. A curve below 1 makes
        // most of the change early, one above 1 late.
        Syllable s = sweep(t, len, rng.range(2500, 7500), rng.range(2500, 7500), rng.range(0.3, 3));
        if (rng.chance(0.4)) s.fmHz = rng.range(30, 70), s.fmDepth = rng.range(150, 600);
        s.level = rng.range(0.4, 1.0);
        p.push_back(s);
        t += len + rng.range(0.01, 0.08);
    }
    return p;
}

// The wood pigeon's soft low "coo-COO-coo, coo-coo".
Phrase dove(Rng& rng) {
    Phrase p;
    const double f = rng.range(420, 520);
    const double lengths[] = {0.35, 0.55, 0.3, 0.3, 0.3};
    const double levels[] = {0.7, 1.0, 0.7, 0.8, 0.6};
    double t = 0;
    for (int k = 0; k < 5; ++k) {
        // Only the second note rises: with f at 500 it goes from 485 to 530 Hz, while the others
        // hold 485.
        Syllable s = sweep(t, lengths[k], f * 0.97, f * (k == 1 ? 1.06 : 0.97), 0.6);
        s.level = levels[k];
        p.push_back(s);
        // The longer pause after the third note splits the phrase into three notes and two.
        t += lengths[k] + (k == 2 ? 0.35 : 0.08);
    }
    return p;
}

}  // namespace

Phrase composePhrase(Song song, Rng& rng) {
    switch (song) {
        case Song::Thrush:
            return thrush(rng);
        case Song::Blackbird:
            return blackbird(rng);
        case Song::Chaffinch:
            return chaffinch(rng);
        case Song::Wren:
            return wren(rng);
        case Song::Tit:
            return tit(rng);
        case Song::Chiffchaff:
            return chiffchaff(rng);
        case Song::Robin:
            return robin(rng);
        case Song::Dove:
            return dove(rng);
    }
    // Reached only by a value outside the enum; singPhrase turns the empty phrase into 16 silent
    // samples.
    return {};
}

Track singPhrase(const Phrase& phrase, double rate, double pitch, double harmonics) {
    double end = 0;
    // Takes the latest end over all syllables, since the last one in the list need not be the last
    // to finish.
    for (const auto& s : phrase) end = std::max(end, s.start + s.length);
    Track out(size_t(end * rate) + 16, 0.0f);
    for (const auto& s : phrase) {
        // Starts must not be negative, as they become unsigned sample indices. A syllable shorter
        // than one sample gets len 0 and skips the loop, so nothing is divided by zero.
        const size_t first = size_t(s.start * rate), len = size_t(s.length * rate);
        // Short syllables start and stop fast, long ones swell.
        const double edge = std::min(0.3, 0.006 / std::max(s.length, 1e-3) + 0.1);
        double phase = 0;
        for (size_t i = 0; i < len && first + i < out.size(); ++i) {
            const double u = double(i) / double(len), t = double(i) / rate;
            // From 2000 to 4000 Hz with curve 2, the halfway point is 2000 + 2000 x 0.25 = 2500
            // Hz. pitch scales the modulation depth as well, so the wobble keeps its proportion.
            const double freq = pitch * (s.f0 + (s.f1 - s.f0) * std::pow(u, s.curve) +
                                         s.fmDepth * std::sin(kTwoPi * s.fmHz * t));
            // The phase is summed step by step because the frequency keeps changing; computing it
            // from time alone would make it jump.
            phase += kTwoPi * freq / rate;
            // A syllable of 0.04 s has an edge of 0.006 / 0.04 + 0.1 = 0.25, so its first and last
            // quarters fade. The cap of 0.3 keeps the two fades from meeting.
            const double rise = std::min(1.0, u / edge), fall = std::min(1.0, (1 - u) / edge);
            const double env =
                std::sin(std::numbers::pi / 2 * rise) * std::sin(std::numbers::pi / 2 * fall);
            double y = std::sin(phase);
            // Overtones are left out near half the sample rate, where they would fold back as
            // false tones. At 24000 Hz the limit is 10800, so the second partial needs a pitch
            // below 5400 and the third below 3600.
            if (2 * freq < 0.45 * rate) y += harmonics * std::sin(2 * phase);
            if (3 * freq < 0.45 * rate) y += harmonics / 3 * std::sin(3 * phase);
            // Added, not assigned, so syllables that overlap are mixed.
            out[first + i] += float(s.level * env * y);
        }
    }
    return out;
}

}  // namespace loops
