/*
 * Energy is summed in 5 ms hops over all channels, the quietest 50 ms window on the circle is
 * found, and a start frame near its middle is picked. All channels rotate by the same amount, so
 * they stay aligned.
 */
#include "seam.hpp"

#include <algorithm>
#include <cmath>

namespace loops {

void startAtQuietestMoment(Channels& channels, int rate) {
    const size_t n = channels.front().size();
    const size_t hop = std::max<size_t>(1, size_t(rate) / 200);  // 5 ms
    const size_t span = 10;                                      // windows of 50 ms
    const size_t hops = n / hop;
    // Loops shorter than two windows are left as they are.
    if (hops < 2 * span) return;
    std::vector<double> energy(hops, 0.0);
    for (const auto& t : channels)
        for (size_t i = 0; i < hops * hop; ++i) energy[i / hop] += double(t[i]) * t[i];
    size_t quietest = 0;
    double least = INFINITY;
    for (size_t h = 0; h < hops; ++h) {
        double sum = 0;
        for (size_t k = 0; k < span; ++k) sum += energy[(h + k) % hops];
        if (sum < least) least = sum, quietest = h;
    }
    // Inside the quietest window, start where consecutive samples are closest.
    const size_t from = (quietest + span / 2 - 1) * hop;
    size_t start = from % n;
    double smallest = INFINITY;
    // Searches the window's middle, from 20 to 30 ms, judging each frame by its jump from the one
    // before, which becomes the loop's last.
    for (size_t i = from; i < from + 2 * hop; ++i) {
        double step = 0;
        for (const auto& t : channels) step += std::abs(t[i % n] - t[(i + n - 1) % n]);
        if (step < smallest) smallest = step, start = i % n;
    }
    for (auto& t : channels) std::rotate(t.begin(), t.begin() + long(start), t.end());
}

}  // namespace loops
