#include "loudness.hpp"

#include <algorithm>
#include <cmath>

namespace loops {

namespace {

struct Biquad {
    double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;
    double process(double x) {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The two K-weighting stages of ITU-R BS.1770, derived for any sample rate.
std::pair<Biquad, Biquad> kWeighting(int rate) {
    const double pi = std::numbers::pi;
    double f0 = 1681.974450955533, gain = 3.999843853973347, q = 0.7071752369554196;
    double k = std::tan(pi * f0 / rate);
    const double vh = std::pow(10.0, gain / 20.0), vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1.0 + k / q + k * k;
    Biquad shelf{(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0,
                 (vh - vb * k / q + k * k) / a0, 2.0 * (k * k - 1.0) / a0,
                 (1.0 - k / q + k * k) / a0};
    f0 = 38.13547087602444;
    q = 0.5003270373238773;
    k = std::tan(pi * f0 / rate);
    a0 = 1.0 + k / q + k * k;
    Biquad highpass{1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    return {shelf, highpass};
}

// Look-ahead peak limiter on the circle: the gain needed at each peak is spread over
// +-1 ms (held, then averaged, so it is smooth and never above what a peak needs), then
// recovers with an 80 ms release. Transients lose a few dB instead of being clipped,
// which the AAC encoder would turn into overshoot.
void limit(Channels& channels, int rate, double ceiling) {
    const size_t n = channels.front().size();
    const size_t w = size_t(0.001 * rate);
    std::vector<double> hold(n, 1.0);
    for (size_t i = 0; i < n; ++i) {
        double peak = 0;
        for (const auto& t : channels) peak = std::max(peak, double(std::abs(t[i])));
        if (peak <= ceiling) continue;
        const double need = ceiling / peak;
        for (size_t k = 0; k <= 2 * w; ++k) {
            double& h = hold[(i + n + k - w) % n];
            h = std::min(h, need);
        }
    }
    std::vector<double> prefix(n + 1, 0.0);
    for (size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + hold[i];
    auto windowSum = [&](size_t from, size_t count) {  // circular sum of hold[from, from+count)
        const size_t end = from + count;
        return end <= n ? prefix[end] - prefix[from] : prefix[n] - prefix[from] + prefix[end - n];
    };
    const double release = 1.0 - std::exp(-1.0 / (0.08 * rate));
    std::vector<double> gain(n);
    double g = 1.0;
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < n; ++i) {
            const double smooth = windowSum((i + n - w) % n, 2 * w + 1) / double(2 * w + 1);
            g = std::min(smooth, g + (1.0 - g) * release);
            gain[i] = g;
        }
    for (auto& t : channels)
        for (size_t i = 0; i < n; ++i) t[i] = float(t[i] * gain[i]);
}

}  // namespace

double integratedLufs(const Channels& channels, int rate) {
    const size_t frames = channels.front().size();
    const size_t step = size_t(rate) / 10;  // 100 ms: blocks of 400 ms overlap by 75 %
    const size_t steps = frames / step;
    std::vector<double> stepPower(steps, 0.0);
    for (const auto& track : channels) {
        auto [shelf, highpass] = kWeighting(rate);
        for (size_t i = 0; i < steps * step; ++i) {
            const double y = highpass.process(shelf.process(track[i]));
            stepPower[i / step] += y * y;
        }
    }
    std::vector<double> blocks;
    for (size_t s = 0; s + 4 <= steps; ++s)
        blocks.push_back((stepPower[s] + stepPower[s + 1] + stepPower[s + 2] + stepPower[s + 3]) /
                         double(4 * step));
    auto loudness = [](double power) { return -0.691 + 10.0 * std::log10(power + 1e-30); };
    auto gatedMean = [&](double gate) {
        double sum = 0;
        size_t n = 0;
        for (double p : blocks)
            if (loudness(p) > gate) sum += p, ++n;
        return n ? sum / double(n) : 0.0;
    };
    const double relativeGate = loudness(gatedMean(-70.0)) - 10.0;
    return loudness(gatedMean(std::max(-70.0, relativeGate)));
}

double peakDbfs(const Channels& channels) {
    double peak = 0;
    for (const auto& t : channels)
        for (float s : t) peak = std::max(peak, double(std::abs(s)));
    return 20.0 * std::log10(peak + 1e-30);
}

void normalise(Channels& channels, int rate, double targetLufs, double ceilingDb) {
    const double ceiling = std::pow(10.0, ceilingDb / 20.0);
    const Channels original = channels;
    double gain = std::pow(10.0, (targetLufs - integratedLufs(channels, rate)) / 20.0);
    // Limiting lowers the loudness a little: measure and correct until it settles.
    for (int round = 0; round < 4; ++round) {
        for (size_t c = 0; c < channels.size(); ++c)
            for (size_t i = 0; i < channels[c].size(); ++i)
                channels[c][i] = float(original[c][i] * gain);
        limit(channels, rate, ceiling);
        const double error = targetLufs - integratedLufs(channels, rate);
        if (std::abs(error) < 0.05) break;
        gain *= std::pow(10.0, error / 20.0);
    }
}

}  // namespace loops
