#include "quiet_floor.hpp"

#include <algorithm>
#include <cmath>

namespace loops {

namespace {

constexpr size_t kSpan = 10;  // hops in a 50 ms window
constexpr size_t kEase = 5;   // hops over which the lift eases in and out (25 ms each side)

// What a lull is measured on: the power of all channels (headphones), or the power of
// their sum (one speaker), where left and right may cancel in a pause that neither has.
enum class Heard { Apart, Summed };

// Level (dB) of the 50 ms window starting at every hop, read around the circle.
std::vector<double> windowLevels(const Channels& channels, size_t hop, Heard heard) {
    const size_t n = channels.front().size();
    const size_t hops = n / hop;
    std::vector<double> energy(hops, 0.0);
    if (heard == Heard::Apart) {
        for (const auto& t : channels)
            for (size_t i = 0; i < hops * hop; ++i) energy[i / hop] += double(t[i]) * t[i];
    } else {
        for (size_t i = 0; i < hops * hop; ++i) {
            double sum = 0;
            for (const auto& t : channels) sum += t[i];
            energy[i / hop] += sum * sum;
        }
    }
    std::vector<double> levels(hops);
    for (size_t h = 0; h < hops; ++h) {
        double sum = 0;
        for (size_t k = 0; k < kSpan; ++k) sum += energy[(h + k) % hops];
        levels[h] = 10 * std::log10(sum / double(kSpan * hop) + 1e-30);
    }
    return levels;
}

double firstPercentile(std::vector<double> levels) {
    const auto at = levels.begin() + long(levels.size() / 100);
    std::nth_element(levels.begin(), at, levels.end());
    return *at;
}

// Circular running maximum over [k - before, k + after].
std::vector<double> runningMax(const std::vector<double>& x, size_t before, size_t after) {
    const size_t n = x.size();
    std::vector<double> out(n);
    for (size_t k = 0; k < n; ++k) {
        double m = 0;
        for (size_t j = 0; j <= before + after; ++j) m = std::max(m, x[(k + n - before + j) % n]);
        out[k] = m;
    }
    return out;
}

// Circular running mean over [k - half, k + half].
std::vector<double> runningMean(const std::vector<double>& x, size_t half) {
    const size_t n = x.size();
    std::vector<double> out(n);
    for (size_t k = 0; k < n; ++k) {
        double sum = 0;
        for (size_t j = 0; j <= 2 * half; ++j) sum += x[(k + n - half + j) % n];
        out[k] = sum / double(2 * half + 1);
    }
    return out;
}

// Lifts every 50 ms window that lies under `floor` (dB) up to it.
void liftTo(Channels& channels, size_t hop, double floor, Heard heard) {
    const size_t n = channels.front().size();
    const size_t hops = n / hop;
    // A gain that varies within a window can leave it a little short; another pass tops it up.
    for (int pass = 0; pass < 3; ++pass) {
        const auto levels = windowLevels(channels, hop, heard);
        std::vector<double> shortfall(hops);
        bool any = false;
        for (size_t h = 0; h < hops; ++h) {
            shortfall[h] = std::max(0.0, floor - levels[h] + 0.1);
            any = any || levels[h] < floor;
        }
        if (!any) return;
        // Window h covers hops h .. h + kSpan - 1, and each of them needs its lift; widening
        // by the ease before averaging keeps the full lift over the whole hole.
        const auto needed = runningMax(shortfall, kSpan - 1, 0);
        const auto liftDb = runningMean(runningMax(needed, kEase, kEase), kEase);
        // Gains at hop centres, interpolated sample by sample (around the wrap as well).
        for (auto& t : channels)
            for (size_t i = 0; i < n; ++i) {
                const double pos = (double(i) - double(hop) / 2) / double(hop);
                const double base = std::floor(pos);
                const size_t k = size_t(long(base) + long(hops)) % hops;
                const double frac = pos - base;
                const double db = liftDb[k] * (1 - frac) + liftDb[(k + 1) % hops] * frac;
                if (db > 0) t[i] = float(t[i] * std::pow(10.0, db / 20));
            }
    }
}

// Lifting a lull lifts the quiet around it too, which raises the percentile the floor is
// measured from; so the floor is searched for, each time lifting the loop as rendered,
// until it holds under the lifted loop's own percentile.
void liftLulls(Channels& channels, size_t hop, double maxBelowDb, Heard heard) {
    const Channels rendered = channels;
    double floor = firstPercentile(windowLevels(channels, hop, heard)) - maxBelowDb;
    for (int round = 0; round < 8; ++round) {
        channels = rendered;
        liftTo(channels, hop, floor, heard);
        const double needed = firstPercentile(windowLevels(channels, hop, heard)) - maxBelowDb;
        if (needed <= floor + 0.05) return;
        floor = needed;
    }
}

}  // namespace

void liftDeepLulls(Channels& channels, int rate, double maxBelowDb) {
    const size_t hop = std::max<size_t>(1, size_t(rate) / 200);  // 5 ms
    if (channels.front().size() / hop < 4 * (kSpan + kEase)) return;
    liftLulls(channels, hop, maxBelowDb, Heard::Apart);
    if (channels.size() > 1) liftLulls(channels, hop, maxBelowDb, Heard::Summed);
}

}  // namespace loops
