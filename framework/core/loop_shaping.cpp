/*
 * Shapes the 16-bit samples of a decoded loop in place. crossfade_wrap shortens the loop, and
 * apply_gain_db scales the samples it finds. Overlapping can raise the peak, so a gain from
 * own_loop_gain_db holds only for the samples as they were when it was asked.
 */
#include "loop_shaping.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>

#include "own_sounds.hpp"

namespace deskview {

namespace {

std::int16_t to_sample(double value) {
    return static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
}

}  // namespace

std::size_t wrap_crossfade_frames(std::size_t frames) {
    const auto quarter_second = static_cast<std::size_t>(kMixRate / 4);
    // 30000 frames give at most 3000. Fewer than 10 give 0, which crossfade_wrap takes as no fade.
    return std::min(quarter_second, frames / 10);
}

void crossfade_wrap(DecodedLoop& loop, std::size_t fade) {
    const std::size_t frames = loop.frames();
    // Head and tail must not overlap, or frames already blended would be read as tail. The loop is
    // then left as it is.
    if (fade == 0 || loop.channels <= 0 || 2 * fade > frames) return;
    const auto channels = static_cast<std::size_t>(loop.channels);
    const std::size_t tail = frames - fade;
    for (std::size_t i = 0; i < fade; ++i) {
        // At i = 0 the tail is whole and the head silent: frame 0 of the loop is the frame
        // that followed the new last frame in the file.
        const double angle =
            std::numbers::pi / 2 * static_cast<double>(i) / static_cast<double>(fade);
        const double in = std::sin(angle);
        const double out = std::cos(angle);
        for (std::size_t c = 0; c < channels; ++c) {
            std::int16_t& head = loop.samples[i * channels + c];
            const std::int16_t from_tail = loop.samples[(tail + i) * channels + c];
            head = to_sample(head * in + from_tail * out);
        }
    }
    loop.samples.resize(tail * channels);
}

double loop_peak(const DecodedLoop& loop) {
    int peak = 0;
    // Widened to int first, so that -32768 counts as 32768 and the peak is exactly 1.0.
    for (const std::int16_t sample : loop.samples) peak = std::max(peak, std::abs(int{sample}));
    return peak / 32768.0;
}

double own_loop_gain_db(const DecodedLoop& loop, double gain_db) {
    return peak_limited_gain_db(gain_db, loop_peak(loop));
}

void apply_gain_db(DecodedLoop& loop, double gain_db) {
    if (gain_db == 0) return;
    const double factor = std::pow(10.0, gain_db / 20.0);
    for (std::int16_t& sample : loop.samples) sample = to_sample(sample * factor);
}

}  // namespace deskview
