#include "../loop_shaping.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>
#include <vector>

namespace deskview {
namespace {

// A loop whose end does not meet its start: a random walk of smooth steps (as brown noise),
// one channel, its steps rarely large.
DecodedLoop walk(std::size_t frames, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> step(0, 40);
    DecodedLoop loop;
    loop.channels = 1;
    double value = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        value = std::clamp(value * 0.9995 + step(random), -20000.0, 20000.0);
        loop.samples.push_back(static_cast<std::int16_t>(std::lround(value)));
    }
    loop.samples.back() = 15000;  // a loud end against a start near 0
    return loop;
}

int step_at(const DecodedLoop& loop, std::size_t from, std::size_t to) {
    return std::abs(int{loop.samples[to]} - int{loop.samples[from]});
}

// The step below which 99.9 % of the loop's steps from one sample to the next lie.
int percentile_step(const DecodedLoop& loop) {
    std::vector<int> steps;
    for (std::size_t i = 0; i + 1 < loop.samples.size(); ++i)
        steps.push_back(step_at(loop, i, i + 1));
    std::sort(steps.begin(), steps.end());
    return steps[steps.size() * 999 / 1000];
}

TEST(WrapCrossfade, LeavesNoStepAtTheWrapAboveTheFilesOwn) {
    for (const std::size_t frames : {441000UL, 20000UL, 500UL}) {
        DecodedLoop loop = walk(frames, static_cast<unsigned>(frames));
        const int own = percentile_step(loop);
        ASSERT_GT(step_at(loop, loop.samples.size() - 1, 0), own)
            << "the fixture wraps with a click";
        const std::size_t fade = wrap_crossfade_frames(frames);
        EXPECT_EQ(fade, std::min<std::size_t>(11025, frames / 10));
        crossfade_wrap(loop, fade);
        ASSERT_EQ(loop.frames(), frames - fade);
        EXPECT_LE(step_at(loop, loop.samples.size() - 1, 0), own) << frames << " frames";
        // Over the whole seam as it plays, nothing jumps either.
        int largest = 0;
        for (std::size_t i = 0; i + 1 < fade; ++i)
            largest = std::max(largest, step_at(loop, i, i + 1));
        EXPECT_LE(largest, 2 * own) << frames << " frames";
    }
}

TEST(WrapCrossfade, IsEqualPowerAndKeepsEveryChannelApart) {
    // Stereo: left holds 1000 everywhere, right -1000; the head and the tail are the same
    // level, so the sum at every point of the fade is sin + cos of it: up to sqrt(2) mid-way.
    DecodedLoop loop;
    loop.channels = 2;
    for (int i = 0; i < 1000; ++i) {
        loop.samples.push_back(1000);
        loop.samples.push_back(-1000);
    }
    crossfade_wrap(loop, 100);
    ASSERT_EQ(loop.frames(), 900U);
    EXPECT_EQ(loop.samples[0], 1000) << "the first frame is the tail's whole";
    constexpr std::size_t kMidway = 100;     // frame 50, left
    constexpr std::size_t kAfterFade = 200;  // frame 100, left
    EXPECT_NEAR(loop.samples[kMidway], 1000 * std::sqrt(2.0), 1);
    EXPECT_NEAR(loop.samples[kMidway + 1], -1000 * std::sqrt(2.0), 1);
    EXPECT_EQ(loop.samples[kAfterFade], 1000) << "after the fade the loop is as it was";
}

TEST(OwnLoopGain, RaisesAToneByItsGainUntilThePeakReachesTheCeiling) {
    // A sine peaking at -30 dBFS.
    DecodedLoop tone;
    tone.channels = 1;
    for (int i = 0; i < 44100; ++i)
        tone.samples.push_back(static_cast<std::int16_t>(
            std::lround(32768 * std::pow(10.0, -30.0 / 20) *
                        std::sin(2 * std::numbers::pi * 1000 * i / 44100.0))));
    const auto peak_db = [](const DecodedLoop& loop) { return 20 * std::log10(loop_peak(loop)); };
    ASSERT_NEAR(peak_db(tone), -30, 0.05);

    DecodedLoop raised = tone;
    apply_gain_db(raised, own_loop_gain_db(raised, 10));
    EXPECT_NEAR(peak_db(raised), -20, 0.05);

    DecodedLoop limited = tone;
    EXPECT_NEAR(own_loop_gain_db(limited, 40), 29, 0.05);
    apply_gain_db(limited, own_loop_gain_db(limited, 40));
    EXPECT_NEAR(peak_db(limited), -1, 0.05) << "held under -1 dBFS";

    DecodedLoop lowered = tone;
    apply_gain_db(lowered, own_loop_gain_db(lowered, -6));
    EXPECT_NEAR(peak_db(lowered), -36, 0.05);
}

}  // namespace
}  // namespace deskview
