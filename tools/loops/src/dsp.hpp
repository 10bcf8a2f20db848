// Building blocks for synthesising loops on a circular timeline of N frames: every
// source, curve and filter here wraps around so that frame N-1 flows into frame 0.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

namespace loops {

using Track = std::vector<float>;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A seeded generator (splitmix64), so every run renders the same loop.
class Rng {
  public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return double(next() >> 11) * 0x1.0p-53; }
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    int below(int n) { return int(uniform() * n); }
    bool chance(double p) { return uniform() < p; }
    double normal();
    // Waiting time of a Poisson process with the given rate (events per unit).
    double exponential(double rate) { return -std::log(1.0 - uniform()) / rate; }
    Rng fork() { return Rng(next()); }

  private:
    uint64_t state_;
};

// Zero-delay-feedback state-variable filter; stays stable while its frequency moves.
class Svf {
  public:
    struct Out {
        float low, band, high;
    };
    void tune(double freq, double q, double rate);
    Out process(float x) {
        const double v3 = x - ic2_;
        const double v1 = a1_ * ic1_ + a2_ * v3;
        const double v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
        ic1_ = 2 * v1 - ic1_;
        ic2_ = 2 * v2 - ic2_;
        return {float(v2), float(v1), float(x - k_ * v1 - v2)};
    }

  private:
    double a1_ = 0, a2_ = 0, a3_ = 0, k_ = 1, ic1_ = 0, ic2_ = 0;
};

// One-pole smoother/low-pass.
class OnePole {
  public:
    void tune(double freq, double rate) { a_ = 1.0 - std::exp(-kTwoPi * freq / rate); }
    float process(float x) { return y_ += a_ * (x - y_); }

  private:
    double a_ = 1, y_ = 0;
};

// Runs a stateful process over the loop twice and keeps only the second pass, so the
// filter state at the wrap is the state the start was rendered with.
template <class Step>
void twoPass(size_t frames, Step&& step) {
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < frames; ++i) step(i, pass == 1);
}

// A smooth random curve on the circle: `points` random control values, periodic
// Catmull-Rom interpolation, so its value and slope match across the wrap.
class LoopCurve {
  public:
    LoopCurve(size_t frames, size_t points, Rng& rng, double lo = 0, double hi = 1);
    double at(double frame) const;

  private:
    double frames_;
    std::vector<double> values_;
};

// A sine with a whole number of cycles over the loop (period divides the loop exactly).
inline double loopSine(size_t frame, size_t frames, int cycles, double phase = 0) {
    return std::sin(kTwoPi * (double(cycles) * double(frame) / double(frames)) + phase);
}

Track whiteNoise(size_t frames, Rng& rng);
// White noise shaped by a zero-phase magnitude response |H(f)| (f in Hz), filtered
// circularly so the result is itself a seamless loop.
Track shapedNoise(size_t frames, double rate, Rng& rng, const std::function<double(double)>& mag,
                  size_t taps = 1 << 16);

// Linear-phase FIR sampled from a magnitude response.
Track designFir(double rate, size_t taps, const std::function<double(double)>& mag);
// Circular convolution (overlap-add, output wrapped mod N); `delay` frames of the
// kernel's latency are taken out so events stay where they were placed.
Track convolveCircular(const Track& x, const Track& kernel, size_t delay = 0);

// A decaying noise tail for room/cave reverbs: `rt60` seconds, darkening with time.
Track reverbImpulse(double rate, double rt60, double brightHz, double darkHz, Rng& rng);

// Adds `event` into `track` starting at (possibly fractional) frame `start`, wrapping
// around the end of the loop.
void addWrapped(Track& track, const Track& event, double start, double gain = 1.0);

// Equal-power stereo gains for pan in [-1, 1].
inline double panLeft(double pan) {
    return std::cos((pan + 1) * std::numbers::pi / 4);
}
inline double panRight(double pan) {
    return std::sin((pan + 1) * std::numbers::pi / 4);
}

void scale(Track& t, double gain);
// Adds src into dst from the start; dst grows if src is longer (events of any length).
void mixInto(Track& dst, const Track& src, double gain = 1.0);
double rms(const Track& t);

// Amplitude filters for shaped noise.
double highpassMag(double f, double fc, int order = 2);
double lowpassMag(double f, double fc, int order = 2);

}  // namespace loops
