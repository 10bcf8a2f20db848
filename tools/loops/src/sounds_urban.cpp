// Train, flight, keyboard and cafe.
#include <algorithm>
#include <array>

#include "sound_parts.hpp"

namespace loops {

namespace {

double brownMag(double hz, double lowCut, double highCut) {
    return highpassMag(hz, lowCut) * lowpassMag(hz, highCut, 2) / std::max(hz / 100, 0.01);
}

// Frequency nudged to a whole number of cycles over the loop, so the tone has no seam.
double loopFrequency(double hz, double seconds) {
    return std::round(hz * seconds) / seconds;
}

Track decayingSine(double rate, double freq, double decay, double drop = 0) {
    const size_t len = size_t(decay * 6 * rate);
    Track ev(len);
    double phase = 0;
    for (size_t i = 0; i < len; ++i) {
        const double t = static_cast<double>(i) / rate;
        phase += kTwoPi * freq * (1 - drop * (1 - std::exp(-t / 0.02))) / rate;
        ev[i] = float(std::sin(phase) * std::exp(-t / decay) * std::min(1.0, t / 0.0008));
    }
    return ev;
}

}  // namespace

namespace {

// Rumble of a coach at speed: brown below 280 Hz with the body's panel resonances
// (230-650 Hz) on top, which carry most of what is heard as "inside a train", and the
// hiss of the air past the windows.
double coachMag(double hz) {
    const double body = highpassMag(hz, 230, 2) * lowpassMag(hz, 650, 2);
    const double air = highpassMag(hz, 2500, 1) * lowpassMag(hz, 14000, 1);
    return brownMag(hz, 45, 280) + 0.1 * body + 0.0009 * air;
}

// Times (seconds) at which the bogies pass rail joints. The joints are evenly spaced along
// the track, so the gaps follow the speed; the phase is scaled to a whole number of joints
// per loop so the rhythm runs on across the wrap.
std::vector<double> jointTimes(const LoopCurve& speed, size_t frames, double rate, double gap) {
    const size_t step = size_t(rate / 100);
    std::vector<double> phase(frames / step + 1, 0.0);
    for (size_t k = 1; k < phase.size(); ++k)
        phase[k] = phase[k - 1] + speed.at(double(k * step)) * double(step) / rate / gap;
    const double total =
        phase.back() + speed.at(0) * double(frames - (phase.size() - 1) * step) / rate / gap;
    const double fit = std::round(total) / total;
    std::vector<double> times;
    double next = 0.5;
    for (size_t k = 1; k < phase.size(); ++k) {
        const double a = phase[k - 1] * fit, b = phase[k] * fit;
        while (next < b) {
            times.push_back((double(k - 1) + (next - a) / (b - a)) * double(step) / rate);
            next += 1;
        }
    }
    return times;
}

// One wheel over one joint: a low thump with a dull knock, little above 1 kHz.
Track wheelThump(double rate, Rng& rng) {
    Track thump = decayingSine(rate, rng.range(55, 80), rng.range(0.035, 0.06), 0.25);
    mixInto(thump, decayingNoiseBurst(rate, rng, rng.range(0.008, 0.016), rng.range(200, 380), 1.2),
            0.7);
    mixInto(thump, decayingNoiseBurst(rate, rng, 0.003, rng.range(1400, 2400), 1.5), 0.3);
    return thump;
}

// A flange squeal on a curve: a tone near 3 kHz and a slightly sharp octave, wobbling.
Track squeal(double rate, Rng& rng) {
    const double seconds = rng.range(2.0, 4.5);
    const size_t len = size_t(seconds * rate);
    const double f0 = rng.range(2400, 3600), wobble = rng.range(3, 7);
    Track ev(len);
    double phase = 0;
    for (size_t i = 0; i < len; ++i) {
        const double t = double(i) / rate, u = t / seconds;
        phase += kTwoPi * f0 * (1 + 0.006 * std::sin(kTwoPi * wobble * t) + 0.02 * u) / rate;
        const double env =
            std::pow(std::sin(std::numbers::pi * u), 2) * (0.7 + 0.3 * std::sin(kTwoPi * 1.3 * t));
        ev[i] = float(env * (std::sin(phase) + 0.3 * std::sin(2.02 * phase)));
    }
    return ev;
}

}  // namespace

Channels renderTrain(const LoopFormat& f) {
    Rng rng(0x747261696eull);
    const double rate = f.rate;
    const size_t n = f.frames;
    const double seconds = f.seconds();
    const Track commonRumble = shapedNoise(n, rate, rng, coachMag);
    // The train speeds up and slows a little; level, joint rhythm and rattle follow it.
    const LoopCurve speed(n, size_t(seconds / 9), rng, 0.86, 1.12);
    const LoopCurve swellDb(n, size_t(seconds / 4), rng, -2.2, 2.2);
    const LoopCurve rattleLevel(n, size_t(seconds / 0.4), rng);
    const LoopCurve trackCondition(n, size_t(seconds / 6), rng, 0.25, 1.2);

    // Each joint is passed by the two axles of the rear bogie of one coach and the front
    // bogie of the next: "ta-dum ... ta-dum", spaced by the speed.
    Channels clacks(2, Track(n, 0.0f));
    Track rattleKicks(n, 0.0f);
    const double axleOffsets[] = {0.0, 0.125, 0.52, 0.645};
    const double axleWeights[] = {1.0, 0.85, 0.8, 0.7};
    for (const double joint : jointTimes(speed, n, rate, 1.18)) {
        const size_t at = size_t(joint * rate) % n;
        const double v = speed.at(double(at));
        const double condition = trackCondition.at(double(at)) * rng.range(0.4, 1.3);
        if (rng.chance(0.12)) continue;  // a welded stretch: no joint
        for (int h = 0; h < 4; ++h) {
            const double t = joint + axleOffsets[h] / v + rng.range(-0.02, 0.02);
            const double w = axleWeights[h] * condition * rng.range(0.8, 1.15);
            const Track thump = wheelThump(rate, rng);
            const double pan = (h < 2 ? -0.12 : 0.12) + rng.range(-0.05, 0.05);
            addWrapped(clacks[0], thump, t * rate, w * panLeft(pan));
            addWrapped(clacks[1], thump, t * rate + (h < 2 ? 0 : 12), w * panRight(pan));
            Track kick(size_t(0.25 * rate));
            for (size_t i = 0; i < kick.size(); ++i)
                kick[i] = float(std::exp(-double(i) / (0.045 * rate)));
            addWrapped(rattleKicks, kick, t * rate, w);
        }
    }
    // Points and crossings: a quick, heavier clatter a few times per loop.
    for (int c = 0, count = 2 + rng.below(2); c < count; ++c) {
        const double start = rng.range(0, seconds);
        for (int h = 0, hits = 6 + rng.below(6); h < hits; ++h) {
            const double t = start + h * rng.range(0.06, 0.14);
            const Track thump = wheelThump(rate, rng);
            const double w = rng.range(1.0, 1.8), pan = rng.range(-0.3, 0.3);
            addWrapped(clacks[0], thump, t * rate, w * panLeft(pan));
            addWrapped(clacks[1], thump, t * rate, w * panRight(pan));
        }
    }
    Channels squeals(2, Track(n, 0.0f));
    for (int s = 0, count = 1 + rng.below(2); s < count; ++s) {
        const Track ev = squeal(rate, rng);
        const double at = rng.range(0, seconds) * rate, level = rng.range(0.5, 1.0),
                     pan = rng.range(-0.5, 0.5);
        addWrapped(squeals[0], ev, at, level * panLeft(pan));
        addWrapped(squeals[1], ev, at, level * panRight(pan));
    }
    const double clackNorm = 1.0 / std::max(rms(clacks[0]), rms(clacks[1]));
    const double hum = loopFrequency(104, seconds);
    // The coach's brown rumble and the thumps' decays carry energy down to 0 Hz, which no
    // microphone in a carriage passes: an offset and a 5-20 Hz push are taken off.
    const Track subsonic =
        designFir(rate, 1 << 15, [](double hz) { return highpassMag(hz, 24.0, 4); });
    Channels out;
    for (int c = 0; c < 2; ++c) {
        Track rumble = shapedNoise(n, rate, rng, coachMag);
        for (size_t i = 0; i < n; ++i) rumble[i] = float(0.75 * commonRumble[i] + 0.66 * rumble[i]);
        scale(rumble, 1.0 / rms(rumble));
        Track rattle = shapedNoise(n, rate, rng, [](double hz) {
            return highpassMag(hz, 1500, 2) * lowpassMag(hz, 6000, 2);
        });
        scale(rattle, 1.0 / rms(rattle));
        Track mix(n);
        for (size_t i = 0; i < n; ++i) {
            const double v = speed.at(double(i));
            const double level = std::pow(10.0, (swellDb.at(double(i)) + 10 * (v - 1)) / 20);
            const double r =
                trackCondition.at(double(i)) * (0.5 * std::pow(rattleLevel.at(double(i)), 3)) +
                1.8 * std::min(2.5, double(rattleKicks[i]));
            const double tone = 0.05 * std::sin(kTwoPi * hum * double(i) / rate) +
                                0.02 * std::sin(2 * kTwoPi * hum * double(i) / rate);
            mix[i] = float(
                level * (rumble[i] + tone + 0.1 * r * rattle[i] + 0.5 * clacks[c][i] * clackNorm) +
                0.004 * squeals[c][i]);
        }
        out.push_back(convolveCircular(mix, subsonic, subsonic.size() / 2));
    }
    return out;
}

namespace {

// Third-octave level (dB) of the cabin's broadband noise at a frequency: the turbulent
// boundary layer on the fuselage skin fills 130-320 Hz, the skin and lining pass less and
// less above that (about 11 dB an octave to 1 kHz), and above 1 kHz the air-conditioning
// and the flow past the windows fall off at about 6 dB an octave. Points in (Hz, dB).
double cabinBandLevelDb(double hz) {
    static constexpr std::array<std::array<double, 2>, 8> points = {{{30.0, -8.0},
                                                                     {50.0, 3.0},
                                                                     {90.0, 10.0},
                                                                     {140.0, 16.0},
                                                                     {300.0, 15.0},
                                                                     {1000.0, -4.5},
                                                                     {8000.0, -22.0},
                                                                     {12000.0, -30.0}}};
    if (hz <= points.front()[0]) return points.front()[1];
    for (size_t k = 1; k < points.size(); ++k) {
        if (hz <= points[k][0]) {
            const double t =
                std::log(hz / points[k - 1][0]) / std::log(points[k][0] / points[k - 1][0]);
            return points[k - 1][1] + t * (points[k][1] - points[k - 1][1]);
        }
    }
    return points.back()[1];
}

// Amplitude response that gives white noise those band levels: a third-octave band of
// white noise holds power in proportion to its centre frequency.
double cabinMag(double hz) {
    if (hz < 1) return 0;
    return std::pow(10.0, cabinBandLevelDb(hz) / 20) / std::sqrt(hz / 100);
}

// Share of the cabin noise's power above about 1.5 kHz, where the air outlets hiss.
double hissShare(double hz) {
    const double r = std::pow(hz / 1500, 4);
    return r / (1 + r);
}

}  // namespace

// An airliner cabin at cruise: broadband flow noise with one strong fan-shaft tone from
// the near engine (~60 Hz), the far engine's tone 16 dB weaker and a fraction of a hertz
// off, so the two beat slowly and shallowly; the air-outlet hiss flutters a little, as
// turbulent flow does. No events.
Channels renderFlight(const LoopFormat& f) {
    Rng rng(0x666c6967ull);
    const double rate = f.rate;
    const size_t n = f.frames;
    const double seconds = f.seconds();
    const auto lowMag = [](double hz) { return cabinMag(hz) * std::sqrt(1 - hissShare(hz)); };
    const auto highMag = [](double hz) { return cabinMag(hz) * std::sqrt(hissShare(hz)); };
    const Track commonLow = shapedNoise(n, rate, rng, lowMag);
    const Track commonHigh = shapedNoise(n, rate, rng, highMag);
    const LoopCurve swell(n, size_t(seconds / 4), rng, 0.96, 1.04);
    const LoopCurve hissDrift(n, size_t(seconds / 1.5), rng, 0.9, 1.1);
    const LoopCurve hissFlutter(n, size_t(seconds / 0.08), rng, 0.9, 1.1);
    // Engine tones as {Hz, RMS relative to the broadband noise, phase}.
    const double noiseRms = rms(commonLow);
    const std::array<std::array<double, 3>, 4> tones = {
        {{61.0, 0.95, 0}, {61.3, 0.15, 1.3}, {122.0, 0.12, 0.4}, {122.6, 0.03, 2.1}}};
    Channels out;
    for (int c = 0; c < 2; ++c) {
        const Track ownLow = shapedNoise(n, rate, rng, lowMag);
        const Track ownHigh = shapedNoise(n, rate, rng, highMag);
        Track mix(n);
        for (size_t i = 0; i < n; ++i) {
            const double x = double(i);
            double tone = 0;
            for (const auto& [hz, amp, phase] : tones)
                tone += amp * std::sqrt(2.0) *
                        std::sin(kTwoPi * loopFrequency(hz, seconds) * x / rate + phase + c * 0.7);
            const double low = 0.8 * commonLow[i] + 0.6 * ownLow[i];
            const double high =
                (0.6 * commonHigh[i] + 0.8 * ownHigh[i]) * hissDrift.at(x) * hissFlutter.at(x);
            mix[i] = float(swell.at(x) * (low + high + noiseRms * tone));
        }
        out.push_back(std::move(mix));
    }
    return out;
}

namespace {

// What makes one key sound like itself: the plastic of its cap and switch rings in a broad
// band (not a pitch), and where it sits sets its pan.
struct Key {
    double bodyHz, bodyQ, bodyDecay, clickHz, pan, level;
};

// A keystroke is two impacts: the finger on the cap, then the stem bottoming out a few
// milliseconds later. Both are broadband clicks under 2 ms; the bottom-out also excites
// the cap and the switch housing.
Track keyPress(const Key& key, double rate, Rng& rng, double velocity) {
    Track ev = decayingNoiseBurst(rate, rng, 0.0004, key.clickHz * rng.range(0.8, 1.25), 0.6);
    scale(ev, 0.5);
    Track bottom = decayingNoiseBurst(rate, rng, 0.0006, rng.range(3000, 7000), 0.5);
    mixInto(
        bottom,
        decayingNoiseBurst(rate, rng, key.bodyDecay, key.bodyHz * rng.range(0.95, 1.05), key.bodyQ),
        0.9);
    mixInto(bottom, decayingNoiseBurst(rate, rng, key.bodyDecay * 0.6, key.bodyHz * 1.9, key.bodyQ),
            0.35);
    Track stroke(size_t(0.006 * rate) + bottom.size(), 0.0f);
    mixInto(stroke, ev);
    addWrapped(stroke, bottom, rng.range(0.002, 0.005) * rate);
    scale(stroke, velocity * key.level);
    return stroke;
}

// The key coming back up: a lighter click of the stem against its top stop.
Track keyRelease(const Key& key, double rate, Rng& rng) {
    Track ev = decayingNoiseBurst(rate, rng, 0.0005, rng.range(2500, 6000), 0.6);
    mixInto(ev, decayingNoiseBurst(rate, rng, key.bodyDecay * 0.5, key.bodyHz * 1.1, key.bodyQ),
            0.4);
    return ev;
}

}  // namespace

// The keyboard's room against the typing's RMS: the desk's thud under the keys, the
// building's hum and the fan between them.
constexpr double kDeskThump = 0.35;
constexpr double kRoomHum = 0.01;
constexpr double kFan = 0.006;

Channels renderKeyboard(const LoopFormat& f) {
    Rng rng(0x6b657973ull);
    const double rate = f.rate;
    const size_t n = f.frames;
    const double seconds = f.seconds();
    std::vector<Key> keys;
    keys.reserve(40);
    for (int k = 0; k < 40; ++k)
        keys.push_back({rng.range(1500, 3400), rng.range(1.4, 3.0), rng.range(0.003, 0.008),
                        rng.range(4000, 8000), -0.6 + 1.2 * (k % 10) / 9.0 + rng.range(-0.05, 0.05),
                        rng.range(0.8, 1.1)});
    // The long keys ring lower and longer and rattle on their stabiliser wire.
    const Key space{rng.range(900, 1300), 1.6, 0.012, 3500, 0.0, 1.3};
    const Key enter{1400, 1.8, 0.01, 4500, 0.55, 1.35};

    Channels typing(2, Track(n, 0.0f));
    Track thumps(n, 0.0f);
    auto strike = [&](const Key& key, double t, double velocity) {
        Track press = keyPress(key, rate, rng, velocity);
        if (&key == &space || &key == &enter)
            addWrapped(press, keyPress(key, rate, rng, 0.5 * velocity),
                       rng.range(0.004, 0.009) * rate);
        const Track release = keyRelease(key, rate, rng);
        const double up = t + rng.range(0.06, 0.13);
        const double releaseGain = rng.range(0.45, 0.85) * velocity * key.level;
        for (int c = 0; c < 2; ++c) {
            const double g = c == 0 ? panLeft(key.pan) : panRight(key.pan);
            addWrapped(typing[c], press, t * rate, g);
            addWrapped(typing[c], release, up * rate, g * releaseGain);
        }
        // the bottom-out, a few milliseconds after the touch, as a decaying low knock
        const Track knock =
            decayingNoiseBurst(rate, rng, rng.range(0.008, 0.016), rng.range(45, 75), 1.5);
        addWrapped(thumps, knock, (t + 0.004) * rate, velocity * key.level);
    };
    // A typist's pace drifts: bursts of quick words, slower stretches, pauses to think.
    const LoopCurve pace(n, size_t(seconds / 12), rng, 0.75, 1.25);
    const LoopCurve force(n, size_t(seconds / 7), rng, 0.7, 1.15);
    double t = 0.4;
    while (t < seconds - 1.5) {
        const int words = 2 + rng.below(10);
        for (int w = 0; w < words && t < seconds - 1.5; ++w) {
            const double p = pace.at(t * rate);
            for (int l = 0, letters = 2 + rng.below(8); l < letters; ++l) {
                strike(keys[size_t(rng.below(int(keys.size())))], t,
                       force.at(t * rate) * rng.range(0.6, 1.1));
                t += std::clamp(0.085 * p * std::exp(rng.normal() * 0.4), 0.045, 0.4);
            }
            if (rng.chance(0.07)) {  // a typo: a few quick backspaces
                for (int b = 0, count = 2 + rng.below(4); b < count;
                     ++b, t += rng.range(0.08, 0.12))
                    strike(keys[39], t, 0.8);
            }
            t += rng.range(0.02, 0.07) * p;
            strike(space, t, force.at(t * rate) * rng.range(0.8, 1.05));
            t += rng.range(0.09, 0.2) * p;
            if (rng.chance(0.35)) t += rng.range(0.3, 0.9);  // hesitating over the next word
        }
        if (rng.chance(0.3)) {
            strike(enter, t, 1.0);
            t += 0.2;
        }
        t += rng.chance(0.06) ? rng.range(2.5, 5.0) : rng.range(0.4, 1.4);
    }
    const Track ir = reverbImpulse(rate, 0.3, 6000, 1500, rng);
    // Caps and switches are small: almost nothing of a keystroke lies below 600 Hz.
    const Track smallPlastic =
        designFir(rate, 4096, [](double hz) { return highpassMag(hz, 650, 4); });
    // A quiet room between keystrokes: a computer fan and the building's low hum, one sound
    // at both ears and far under the typing.
    const Track fan = shapedNoise(
        n, rate, rng, [](double hz) { return highpassMag(hz, 900, 2) * lowpassMag(hz, 9000, 1); });
    const Track rumble = shapedNoise(
        n, rate, rng, [](double hz) { return highpassMag(hz, 35, 2) * lowpassMag(hz, 110, 3); });
    // Each key bottoming out knocks the desk: a short low thud under the click, the same
    // at both ears.
    const Track desk = convolveCircular(
        thumps,
        designFir(rate, 4096,
                  [](double hz) { return highpassMag(hz, 30, 2) * lowpassMag(hz, 120, 2); }),
        2048);
    Channels out;
    for (int c = 0; c < 2; ++c) {
        const Track dry = convolveCircular(typing[c], smallPlastic, 2048);
        Track mix = dry;
        mixInto(mix, convolveCircular(dry, ir), 0.18);
        const double typingRms = rms(mix);
        mixInto(mix, desk, kDeskThump * typingRms / rms(desk));
        mixInto(mix, rumble, kRoomHum * typingRms / rms(rumble));
        mixInto(mix, fan, kFan * typingRms / rms(fan));
        out.push_back(std::move(mix));
    }
    return out;
}

namespace {

// Talk spurts and pauses on the circle, with soft edges.
Track talkGate(size_t frames, double rate, Rng& rng) {
    Track gate(frames, 0.0f);
    const double seconds = static_cast<double>(frames) / rate;
    const double first = rng.range(0, 3);
    for (double t = first; t < first + seconds - 2;) {
        const double spurt = rng.range(1.2, 5.0);
        const size_t len = size_t(spurt * rate);
        Track on(len);
        for (size_t i = 0; i < len; ++i) {
            const double u = static_cast<double>(i) / rate;
            on[i] = float(std::min({1.0, u / 0.15, (spurt - u) / 0.15}));
        }
        addWrapped(gate, on, t * rate);
        t += spurt + rng.range(0.4, 3.0);
    }
    return gate;
}

// One distant talker: a band-limited buzz plus breath through three formants that
// wander like vowels, pulsed at syllable rate. Nothing intelligible, only murmur.
Track talker(size_t frames, double rate, Rng& rng) {
    const double seconds = static_cast<double>(frames) / rate;
    const double base = rng.range(95, 230);
    const LoopCurve intonation(frames, size_t(seconds / 0.3), rng, 0.85, 1.18);
    const LoopCurve f1(frames, size_t(seconds / 0.17), rng, 300, 800);
    const LoopCurve f2(frames, size_t(seconds / 0.17), rng, 900, 2300);
    const LoopCurve f3(frames, size_t(seconds / 0.4), rng, 2200, 3300);
    const LoopCurve stress(frames, size_t(seconds / 0.2), rng, 0.15, 1.0);
    const LoopCurve rhythm(frames, size_t(seconds / 0.8), rng, -1.5, 1.5);
    const int syllables = int(std::round(seconds * rng.range(3.5, 5.5)));
    const Track gate = talkGate(frames, rate, rng);
    const Track breath = whiteNoise(frames, rng);

    // Make the glottal pulse train complete a whole number of cycles over the loop.
    double cycles = 0;
    for (size_t i = 0; i < frames; i += 8) cycles += 8 * base * intonation.at(double(i)) / rate;
    const double pitchScale = std::round(cycles) / cycles;

    Track out(frames);
    Svf form1, form2, form3, chest, hiss;
    hiss.tune(4500, 0.7, rate);
    double phase = 0, pitch = base;
    twoPass(frames, [&](size_t i, bool keep) {
        if (i % 8 == 0) pitch = base * pitchScale * intonation.at(double(i));
        if (i % 32 == 0) {
            form1.tune(f1.at(double(i)), 3, rate);
            form2.tune(f2.at(double(i)), 6, rate);
            form3.tune(f3.at(double(i)), 5, rate);
            chest.tune(2.2 * pitch, 0.8, rate);
        }
        const double dt = pitch / rate;
        phase += dt;
        if (phase >= 1) phase -= 1;
        // PolyBLEP sawtooth: the buzz without aliasing
        double saw = 2 * phase - 1;
        if (phase < dt) {
            const double u = phase / dt;
            saw -= u + u - u * u - 1;
        } else if (phase > 1 - dt) {
            const double u = (phase - 1) / dt;
            saw -= u * u + u + u + 1;
        }
        const double source = saw + 0.35 * breath[i];
        // The fundamental and its first harmonics carry the body of a voice heard across a
        // room; the formants only colour it.
        const double voice =
            0.9 * chest.process(float(saw)).low + 0.5 * form1.process(float(source)).band +
            0.4 * form2.process(float(source)).band + 0.12 * form3.process(float(source)).band;
        const double syl = 0.5 + 0.5 * std::sin(kTwoPi * syllables * double(i) / double(frames) +
                                                rhythm.at(double(i)));
        // Consonants fall between the vowels: a little hiss where the syllable pulse is low.
        const double fricative = 0.06 * hiss.process(breath[i]).high * (1 - syl) * (1 - syl);
        const double y = (voice * std::pow(syl, 1.5) + fricative) * gate[i] * stress.at(double(i));
        if (keep) out[i] = float(y);
    });
    return out;
}

Track clink(double rate, Rng& rng, bool saucer) {
    const double f0 = saucer ? rng.range(1200, 2200) : rng.range(2600, 4600);
    const double ratios[] = {1.0, 1.58, 2.37, 3.11};
    const double top = 0.45 * rate;
    Track ev;
    for (int p = 0; p < 4; ++p) {
        if (f0 * ratios[p] > top) break;
        const double decay = rng.range(0.03, 0.15) / (1 + 0.5 * p);
        mixInto(ev, decayingSine(rate, f0 * ratios[p] * rng.range(0.995, 1.005), decay),
                rng.range(0.4, 1.0) / (1 + p));
    }
    if (saucer) mixInto(ev, decayingNoiseBurst(rate, rng, 0.01, 250, 1.0), 1.5);
    // The contact itself: a hard tick that is over before the ringing is heard.
    mixInto(ev, decayingNoiseBurst(rate, rng, 0.0006, rng.range(3000, 6000), 0.6), 2.5);
    return ev;
}

}  // namespace

// The shares of the cafe's reverb and of its low floor that each ear has to itself.
constexpr double kOwnReverb = 0.5;
constexpr double kOwnFloor = 0.4;

Channels renderCafe(const LoopFormat& f) {
    Rng rng(0x63616665ull);
    const double rate = f.rate;
    const size_t n = f.frames;
    const double seconds = f.seconds();
    Channels room(2, Track(n, 0.0f));
    // The room fills and empties a little: a table laughs, a group leaves.
    const LoopCurve crowdDb(n, size_t(seconds / 6), rng, -2.5, 2.5);
    for (int v = 0; v < 18; ++v) {
        Track voice = talker(n, rate, rng);
        OnePole distance;
        distance.tune(rng.range(1000, 3000), rate);
        twoPass(n, [&](size_t i, bool keep) {
            const float y = distance.process(voice[i]);
            if (keep) voice[i] = y;
        });
        const double pan = rng.range(-0.7, 0.7), level = rng.range(0.3, 1.0) / rms(voice);
        mixInto(room[0], voice, level * panLeft(pan));
        mixInto(room[1], voice, level * panRight(pan));
    }
    for (auto& t : room)
        for (size_t i = 0; i < n; ++i)
            t[i] = float(t[i] * std::pow(10.0, crowdDb.at(double(i)) / 20));
    const double voicesRms = rms(room[0]);
    Channels dishes(2, Track(n, 0.0f));
    for (double t = rng.exponential(0.8); t < seconds; t += rng.exponential(0.8)) {
        const double pan = rng.range(-0.8, 0.8), level = rng.range(0.3, 1.0);
        const int strokes = rng.chance(0.2) ? 3 + rng.below(4) : 1;  // stirring a cup
        const bool saucer = strokes == 1 && rng.chance(0.35);
        for (int s = 0; s < strokes; ++s) {
            const Track ev = clink(rate, rng, saucer);
            const double at = (t + s * rng.range(0.12, 0.2)) * rate;
            addWrapped(dishes[0], ev, at, level * panLeft(pan));
            addWrapped(dishes[1], ev, at, level * panRight(pan));
        }
    }
    const double dishNorm = 0.3 * voicesRms / std::max(1e-9, rms(dishes[0]));
    Rng irRng = rng.fork();
    // One room answers everyone: its reverb is mostly the same field at both ears (the
    // whole room's sound through one impulse), with a part of each ear's own reflections.
    // The floor below it (ventilation, the fridge, the street) is one sound too.
    Channels dry = room;
    for (int c = 0; c < 2; ++c) mixInto(dry[c], dishes[c], dishNorm);
    Track both(n);
    for (size_t i = 0; i < n; ++i) both[i] = float(0.5 * (dry[0][i] + dry[1][i]));
    const Track sharedWet = convolveCircular(both, reverbImpulse(rate, 1.1, 4500, 900, irRng));
    auto floorNoise = [&] {
        return shapedNoise(n, rate, rng, [](double hz) {
            return highpassMag(hz, 45) * (lowpassMag(hz, 220, 2) + 1.5 * lowpassMag(hz, 85, 3));
        });
    };
    const Track sharedFloor = floorNoise();
    Channels out;
    for (int c = 0; c < 2; ++c) {
        Track ownWet = convolveCircular(dry[c], reverbImpulse(rate, 1.1, 4500, 900, irRng));
        scale(ownWet, rms(sharedWet) / std::max(1e-9, rms(ownWet)));
        Track mix = dry[c];
        scale(mix, 0.55);
        mixInto(mix, stereoMix(sharedWet, ownWet, kOwnReverb), 0.8);
        const Track tone = stereoMix(sharedFloor, floorNoise(), kOwnFloor);
        mixInto(mix, tone, 0.6 * rms(mix) / rms(tone));
        out.push_back(std::move(mix));
    }
    return out;
}

}  // namespace loops
