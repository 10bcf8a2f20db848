/*
 * Noise is coloured in the frequency domain: designFir samples a magnitude function and turns it
 * into a kernel with the local FFT, then convolveCircular applies that kernel block by block and
 * folds its tail back onto the start of the loop. The FFT handles power-of-two lengths only, so
 * designFir needs such a tap count, while convolveCircular rounds its own size up. Random values
 * are drawn from the caller's Rng, so the order of calls decides the rendered sound.
 */
#include "dsp.hpp"

#include <algorithm>
#include <complex>

namespace loops {

// uniform() can return 0 but not 1, so 1 - uniform() keeps the logarithm away from zero. Each call
// takes two draws from the stream.
double Rng::normal() {
    // Box-Muller; one value per call keeps the stream simple to reason about.
    const double u = 1.0 - uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(kTwoPi * uniform());
}

void Svf::tune(double freq, double q, double rate) {
    // tan() diverges at half the sample rate, hence the upper clamp. Only coefficients change
    // here, not the integrator state, so a running filter can be retuned between samples.
    const double g = std::tan(std::numbers::pi * std::clamp(freq, 5.0, 0.49 * rate) / rate);
    k_ = 1.0 / q;
    a1_ = 1.0 / (1.0 + g * (g + k_));
    a2_ = g * a1_;
    a3_ = g * a2_;
}

LoopCurve::LoopCurve(size_t frames, size_t points, Rng& rng, double lo, double hi)
    : frames_(double(frames)), values_(std::max<size_t>(points, 2)) {
    for (auto& v : values_) v = rng.range(lo, hi);
}

double LoopCurve::at(double frame) const {
    const size_t n = values_.size();
    double pos = frame / frames_ * double(n);
    // Brings any position into one turn, negative ones too: with 4 points over 100 frames, frame
    // -25 gives -1, which becomes 3.
    pos -= std::floor(pos / double(n)) * double(n);
    // The modulo catches a tiny negative position that rounds up to exactly n.
    const size_t i = size_t(pos) % n;
    const double t = pos - std::floor(pos);
    const double p0 = values_[(i + n - 1) % n], p1 = values_[i], p2 = values_[(i + 1) % n],
                 p3 = values_[(i + 2) % n];
    // Gives p1 at t = 0 and p2 at t = 1, but can overshoot between them: points 0, 1, 1, 0 give
    // 1.125 halfway. Callers can't rely on lo and hi as hard limits.
    return p1 + 0.5 * t *
                    (p2 - p0 + t * (2 * p0 - 5 * p1 + 4 * p2 - p3 + t * (3 * (p1 - p2) + p3 - p0)));
}

Track whiteNoise(size_t frames, Rng& rng) {
    Track t(frames);
    for (auto& s : t) s = float(rng.normal());
    return t;
}

namespace {

using Complex = std::complex<double>;

void fft(std::vector<Complex>& a, bool inverse) {
    const size_t n = a.size();
    // Bit-reversal reordering: j counts with its carry running downwards, so for n = 8 it visits
    // 4, 2, 6, 1, 5, 3, 7. Swapping only when i < j stops a pair from being swapped back.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = (inverse ? kTwoPi : -kTwoPi) / double(len);
        const Complex step(std::cos(angle), std::sin(angle));
        std::vector<Complex> twiddle(len / 2);
        twiddle[0] = 1;
        for (size_t k = 1; k < len / 2; ++k) twiddle[k] = twiddle[k - 1] * step;
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; ++k) {
                const Complex u = a[i + k], v = a[i + k + len / 2] * twiddle[k];
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
    }
    // Only the inverse divides by n, so a forward and an inverse transform together restore the
    // input.
    if (inverse)
        for (auto& x : a) x /= double(n);
}

size_t nextPow2(size_t n) {
    size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

}  // namespace

Track designFir(double rate, size_t taps, const std::function<double(double)>& mag) {
    std::vector<Complex> spectrum(taps);
    for (size_t k = 0; k <= taps / 2; ++k) {
        const double m = mag(double(k) * rate / double(taps));
        spectrum[k] = m;
        // Mirroring the bins makes the impulse real. With 8 taps, bins 1 to 3 are copied to 7 to
        // 5; bins 0 and 4 have no partner.
        if (k > 0 && k < taps / 2) spectrum[taps - k] = m;
    }
    fft(spectrum, true);
    Track kernel(taps);
    for (size_t i = 0; i < taps; ++i) {
        const size_t src = (i + taps / 2) % taps;  // centre the zero-phase impulse
        // This Blackman window is 0 at i = 0 and 1 at i = taps / 2, where the impulse was moved,
        // so the kernel's latency is taps / 2.
        const double w = 0.42 - 0.5 * std::cos(kTwoPi * double(i) / double(taps)) +
                         0.08 * std::cos(2 * kTwoPi * double(i) / double(taps));
        kernel[i] = float(spectrum[src].real() * w);
    }
    return kernel;
}

Track convolveCircular(const Track& x, const Track& kernel, size_t delay) {
    const size_t n = x.size(), taps = kernel.size();
    const size_t fftSize = nextPow2(2 * taps);
    // The largest block whose filtered output still fits the FFT without aliasing: 4 taps give
    // size 8 and block 5, and 5 + 4 - 1 = 8.
    const size_t block = fftSize - taps + 1;
    std::vector<Complex> k(fftSize);
    std::copy(kernel.begin(), kernel.end(), k.begin());
    fft(k, false);
    std::vector<double> y(n, 0.0);
    std::vector<Complex> buf(fftSize);
    for (size_t start = 0; start < n; start += block) {
        const size_t len = std::min(block, n - start);
        std::fill(buf.begin(), buf.end(), Complex{});
        for (size_t j = 0; j < len; ++j) buf[j] = x[start + j];
        fft(buf, false);
        for (size_t j = 0; j < fftSize; ++j) buf[j] *= k[j];
        fft(buf, true);
        // Adding n before taking off the delay keeps the unsigned index from going below zero.
        for (size_t j = 0; j < len + taps - 1; ++j)
            y[(start + j + n - delay % n) % n] += buf[j].real();
    }
    return Track(y.begin(), y.end());
}

Track shapedNoise(size_t frames, double rate, Rng& rng, const std::function<double(double)>& mag,
                  size_t taps) {
    return convolveCircular(whiteNoise(frames, rng), designFir(rate, taps, mag));
}

Track reverbImpulse(double rate, double rt60, double brightHz, double darkHz, Rng& rng) {
    const size_t len = size_t(rt60 * 1.2 * rate);
    Track ir(len);
    Svf tone;
    double energy = 0;
    for (size_t i = 0; i < len; ++i) {
        const double t = double(i) / rate;
        // Frame 0 is included, so the filter is tuned before its first sample; untuned, its low
        // output would be zero.
        if (i % 64 == 0)
            tone.tune(darkHz + (brightHz - darkHz) * std::exp(-3.0 * t / rt60), 0.7, rate);
        const double onset = std::min(1.0, t / 0.004);  // no direct spike: wet signal only
        // exp(-6.9) is about 0.001, so the amplitude is down 60 dB at rt60.
        const double v = tone.process(float(rng.normal())).low * std::exp(-6.9 * t / rt60) * onset;
        ir[i] = float(v);
        energy += v * v;
    }
    scale(ir, 1.0 / std::sqrt(energy));
    return ir;
}

void addWrapped(Track& track, const Track& event, double start, double gain) {
    const size_t n = track.size();
    // fmod keeps the sign, so negative starts need one more turn: -3.2 in a track of 100 lands on
    // frame 97.
    double s = std::fmod(std::round(start), double(n));
    if (s < 0) s += double(n);
    size_t at = size_t(s);
    for (float v : event) {
        track[at] += float(v * gain);
        if (++at == n) at = 0;
    }
}

void scale(Track& t, double gain) {
    for (auto& s : t) s = float(s * gain);
}

void mixInto(Track& dst, const Track& src, double gain) {
    if (src.size() > dst.size()) dst.resize(src.size(), 0.0f);
    for (size_t i = 0; i < src.size(); ++i) dst[i] += float(src[i] * gain);
}

double rms(const Track& t) {
    double sum = 0;
    for (float s : t) sum += double(s) * s;
    return std::sqrt(sum / double(std::max<size_t>(1, t.size())));
}

double highpassMag(double f, double fc, int order) {
    const double r = f / fc;
    return std::pow(r, order) / std::sqrt(1 + std::pow(r, 2 * order));
}

double lowpassMag(double f, double fc, int order) {
    return 1.0 / std::sqrt(1 + std::pow(f / fc, 2 * order));
}

}  // namespace loops
