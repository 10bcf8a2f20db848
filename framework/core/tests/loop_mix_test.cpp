/*
 * Renders a LoopMix into memory and compares the interleaved stereo floats with values worked out
 * by hand. The loops are tiny: constant ones make the output show the gain, ramps make it show the
 * position in the loop. A test loads a loop, plays it as a voice, changes gains and moves time on
 * by rendering frames, so glides, master fades and rewinds can be checked at an exact frame
 * without a clock or a sound device. The later tests compare a rewound mix with one that ran
 * straight on, and count the moments a voice becomes audible.
 */
#include "loop_mix.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace deskview {
namespace {

// Turns a 16-bit sample into the float the mix writes: 16384 becomes 0.5 and -32768 becomes -1.
// The divisor is a power of two, so the scaling itself adds no rounding error.
constexpr float kScale = 1.0F / 32768.0F;
constexpr std::size_t kTenth = 4410;  // frames in 0.1 s, the glide's time constant

// `samples` is interleaved: with two channels, four samples make two frames. The loop is const
// once made, so a test and the mix can share it without either changing it.
std::shared_ptr<const DecodedLoop> make_loop(int channels, std::vector<std::int16_t> samples) {
    return std::make_shared<const DecodedLoop>(DecodedLoop{channels, std::move(samples)});
}

// A loop that holds one value: its output shows the gain directly.
std::shared_ptr<const DecodedLoop> constant_loop(std::int16_t value, std::size_t frames) {
    return make_loop(1, std::vector<std::int16_t>(frames, value));
}

// Renders `blocks` one after the other and returns all frames, interleaved.
std::vector<float> render_blocks(LoopMix& mix, const std::vector<std::size_t>& blocks) {
    // Block sizes count frames, and the output is stereo whatever the loop's channels, hence two
    // floats for each frame.
    std::vector<float> all;
    for (std::size_t frames : blocks) {
        std::vector<float> block(frames * 2, 99.0F);  // render must overwrite, not add to, this
        mix.render(block.data(), frames);
        all.insert(all.end(), block.begin(), block.end());
    }
    return all;
}

TEST(LoopMix, WrapsExactlyAtTheLoopsEndWhateverTheBlockSizes) {
    // Five frames, then the loop starts over with no sample repeated or skipped, also when the
    // end falls inside a block or on a block's edge.
    const std::vector<std::int16_t> samples = {100, -200, 300, -400, 500};
    // Each split adds up to 12 frames, so the five-frame loop ends twice, after frames 4 and 9.
    // {5, 5, 2} puts both ends on a block's edge, {12} puts both inside one block.
    const std::vector<std::vector<std::size_t>> splits = {{12}, {7, 5}, {5, 5, 2}, {3, 4, 1, 4}};
    for (const auto& blocks : splits) {
        LoopMix mix;
        mix.load("tick", make_loop(1, samples));
        ASSERT_TRUE(mix.play("tick", 1.0F));
        const std::vector<float> out = render_blocks(mix, blocks);
        ASSERT_EQ(out.size(), 24u);
        for (std::size_t frame = 0; frame < 12; ++frame) {
            // Frame 7, for example, is 7 % 5 = 2 and must play 300.
            const float expected = static_cast<float>(samples[frame % 5]) * kScale;
            EXPECT_FLOAT_EQ(out[frame * 2], expected)
                << "frame " << frame << ", split " << blocks.size();
            EXPECT_FLOAT_EQ(out[frame * 2 + 1], expected) << "frame " << frame;
        }
    }
}

TEST(LoopMix, MonoGoesToBothChannelsAndStereoKeepsItsOwn) {
    struct Case {
        const char* name;
        int channels;
        std::vector<std::int16_t> samples;
        std::vector<float> expected;  // three frames, interleaved, at gain 0.5
    };
    // 8192 / 32768 at gain 0.5 is 0.125. Both loops are two frames long, so the third expected
    // frame is the first one again.
    const std::vector<Case> cases = {
        {"mono", 1, {8192, -16384}, {0.125F, 0.125F, -0.25F, -0.25F, 0.125F, 0.125F}},
        {"stereo", 2, {8192, -16384, 4096, 0}, {0.125F, -0.25F, 0.0625F, 0.0F, 0.125F, -0.25F}},
    };
    for (const Case& c : cases) {
        LoopMix mix;
        mix.load("x", make_loop(c.channels, c.samples));
        ASSERT_TRUE(mix.play("x", 0.5F));
        const std::vector<float> out = render_blocks(mix, {3});
        ASSERT_EQ(out.size(), c.expected.size());
        for (std::size_t i = 0; i < out.size(); ++i)
            EXPECT_FLOAT_EQ(out[i], c.expected[i]) << c.name << " sample " << i;
    }
}

TEST(LoopMix, VoicesAddAndSilenceIsZero) {
    LoopMix mix;
    EXPECT_EQ(render_blocks(mix, {4}), std::vector<float>(8, 0.0F)) << "no voice: silence";

    mix.load("rain", make_loop(1, {16384, 8192}));
    mix.load("fire", make_loop(2, {4096, -4096}));
    ASSERT_TRUE(mix.play("rain", 1.0F));
    ASSERT_TRUE(mix.play("fire", 0.5F));
    const std::vector<float> out = render_blocks(mix, {2});
    // rain gives 16384 / 32768 = 0.5 on both sides; fire gives 4096 / 32768 x 0.5 = 0.0625,
    // positive on the left and negative on the right. In the second frame rain has moved on to
    // 0.25, while fire, one frame long, has wrapped and repeats.
    EXPECT_FLOAT_EQ(out[0], 0.5F + 0.0625F);
    EXPECT_FLOAT_EQ(out[1], 0.5F - 0.0625F);
    EXPECT_FLOAT_EQ(out[2], 0.25F + 0.0625F);
    EXPECT_FLOAT_EQ(out[3], 0.25F - 0.0625F);
}

TEST(LoopMix, GlideFollowsSetTargetAtTimeAndSetAtOnceEndsIt) {
    LoopMix mix;
    mix.load("pink", constant_loop(16384, 1000));
    // Playing at gain 0 still creates a voice, which the glide needs: set_gain does nothing for a
    // loop that has none.
    ASSERT_TRUE(mix.play("pink", 0.0F));
    mix.set_gain("pink", 1.0F, true);
    EXPECT_DOUBLE_EQ(*mix.voice_gain("pink"), 0.0) << "a glide starts where the gain is";

    // After t seconds the gain is 1 - e^(-t / 0.1) of the way: 63 % at 0.1 s, 95 % at 0.3 s.
    std::vector<float> block(kTenth * 2);
    mix.render(block.data(), kTenth);
    EXPECT_NEAR(*mix.voice_gain("pink"), 1 - std::exp(-1.0), 1e-9);
    // The block's last frame is number 4409, one short of the full 0.1 s, and the loop's constant
    // value is 0.5. The gain therefore has to move within a block, not once per block.
    EXPECT_NEAR(block[2 * (kTenth - 1)], 0.5 * (1 - std::exp(-4409.0 / 4410)), 1e-6)
        << "each sample plays at the gain of its own time";
    // Two more blocks bring the glide to 0.3 s, so it must carry on across renders without
    // starting anew.
    for (int i = 0; i < 2; ++i) mix.render(block.data(), kTenth);
    EXPECT_NEAR(*mix.voice_gain("pink"), 1 - std::exp(-3.0), 1e-9);

    // Gliding down works the same way, from wherever the gain is.
    mix.set_gain("pink", 0.0F, true);
    mix.render(block.data(), kTenth);
    // About 0.950 before the turn, times e^-1, gives about 0.350.
    EXPECT_NEAR(*mix.voice_gain("pink"), (1 - std::exp(-3.0)) * std::exp(-1.0), 1e-9);

    mix.set_gain("pink", 0.25F, false);
    EXPECT_DOUBLE_EQ(*mix.voice_gain("pink"), 0.25);
    mix.render(block.data(), kTenth);
    EXPECT_DOUBLE_EQ(*mix.voice_gain("pink"), 0.25) << "set at once leaves no glide running";
    EXPECT_FLOAT_EQ(block[0], 0.125F);
    // The right channel of the last frame, so that the gain is seen to hold through the block:
    // 0.25 x 0.5 = 0.125.
    EXPECT_FLOAT_EQ(block[2 * (kTenth - 1) + 1], 0.125F);
}

TEST(LoopMix, AGlideToSilenceArrivesAndASilentVoiceKeepsItsPlace) {
    // A ramp: each frame's value tells where in the loop it is.
    std::vector<std::int16_t> ramp(1000);
    // Starts at 1, so that no frame of the loop is 0 and a zero in the output can come from the
    // gain alone.
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::int16_t>(i + 1);
    LoopMix mix;
    mix.load("ramp", make_loop(1, ramp));
    ASSERT_TRUE(mix.play("ramp", 1.0F));
    mix.set_gain("ramp", 0.0F, true);
    std::vector<float> block(kTenth * 2);
    // Two seconds: e^-20 of the way left, far below a 16-bit step, so the glide has ended.
    for (int i = 0; i < 20; ++i) mix.render(block.data(), kTenth);
    // Compared exactly on purpose: a bare exponential would get ever closer to 0 without arriving,
    // so the mix has to end the glide itself.
    EXPECT_EQ(*mix.voice_gain("ramp"), 0.0);

    // Silent, the voice is not heard but goes on through the loop, as a playing one does.
    constexpr std::size_t kSilent = 333;
    mix.render(block.data(), kSilent);
    for (std::size_t i = 0; i < 2 * kSilent; ++i) ASSERT_EQ(block[i], 0.0F) << "sample " << i;
    mix.set_gain("ramp", 1.0F, false);
    mix.render(block.data(), 1);
    const std::size_t played = 20 * kTenth + kSilent;
    // 20 x 4410 + 333 = 88533 frames have gone by, silent ones included. 88533 % 1000 is 533, and
    // the ramp holds 534 there.
    EXPECT_FLOAT_EQ(block[0], static_cast<float>(played % ramp.size() + 1) * kScale);
}

TEST(LoopMix, GainsAreClampedToZeroToOne) {
    struct Case {
        float asked;
        double played;
    };
    // The last case expects 0.3F, not 0.3: the gain comes in as a float, and widened to double it
    // differs from 0.3 by more than EXPECT_DOUBLE_EQ tolerates.
    for (const Case c : {Case{1.5F, 1.0}, Case{-0.2F, 0.0}, Case{0.3F, 0.3F}}) {
        LoopMix mix;
        mix.load("x", constant_loop(100, 4));
        ASSERT_TRUE(mix.play("x", c.asked));
        EXPECT_DOUBLE_EQ(*mix.voice_gain("x"), c.played) << "play at " << c.asked;
        mix.set_gain("x", c.asked, false);
        EXPECT_DOUBLE_EQ(*mix.voice_gain("x"), c.played) << "gain " << c.asked;
    }
}

TEST(LoopMix, StopSilencesAndPlayRestartsFromTheFirstFrame) {
    LoopMix mix;
    mix.load("tick", make_loop(1, {100, 200, 300, 400, 500}));
    EXPECT_FALSE(mix.play("nothing", 1.0F)) << "an unknown id has nothing to play";
    ASSERT_TRUE(mix.play("tick", 1.0F));
    // Leaves the voice at the fourth frame, so a play that resumed would give 400 where the
    // restart below must give 100.
    render_blocks(mix, {3});

    mix.stop("tick");
    EXPECT_EQ(mix.voice_count(), 0u);
    EXPECT_FALSE(mix.voice_gain("tick").has_value());
    EXPECT_EQ(render_blocks(mix, {2}), std::vector<float>(4, 0.0F));
    mix.set_gain("tick", 1.0F, false);
    EXPECT_EQ(mix.voice_count(), 0u) << "a gain without a voice starts nothing";

    ASSERT_TRUE(mix.play("tick", 1.0F));
    EXPECT_FLOAT_EQ(render_blocks(mix, {1})[0], 100 * kScale);

    // Playing a playing loop restarts it too, at the new gain.
    render_blocks(mix, {2});
    // Three frames have been played since the last start. Going on from there would give 400 x 0.5
    // = 200; the restart gives 100 x 0.5 = 50. The voice count shows that the old voice is
    // replaced, not joined by a second.
    ASSERT_TRUE(mix.play("tick", 0.5F));
    EXPECT_EQ(mix.voice_count(), 1u);
    EXPECT_FLOAT_EQ(render_blocks(mix, {1})[0], 50 * kScale);
}

TEST(LoopMix, UnloadingOrReplacingAPlayingLoopSilencesIt) {
    LoopMix mix;
    auto rain = make_loop(1, {1000, 1000});
    std::weak_ptr<const DecodedLoop> watch = rain;
    // Moved in, so that the test keeps no strong reference. With a copy left here the weak pointer
    // could not expire after unload.
    mix.load("rain", std::move(rain));
    mix.load("fire", make_loop(1, {2000}));
    ASSERT_TRUE(mix.play("rain", 1.0F));
    ASSERT_TRUE(mix.play("fire", 1.0F));

    mix.unload("rain");
    EXPECT_TRUE(watch.expired()) << "unload frees the samples";
    EXPECT_FALSE(mix.is_loaded("rain"));
    EXPECT_FALSE(mix.play("rain", 1.0F));
    EXPECT_FLOAT_EQ(render_blocks(mix, {1})[0], 2000 * kScale) << "only fire is left";
    // An id that was never loaded is simply ignored.
    mix.unload("never-loaded");

    mix.load("fire", make_loop(1, {3000}));
    EXPECT_EQ(mix.voice_count(), 0u) << "a new loop under the id stops the old voice";
    ASSERT_TRUE(mix.play("fire", 1.0F));
    EXPECT_FLOAT_EQ(render_blocks(mix, {1})[0], 3000 * kScale);

    mix.clear();
    EXPECT_FALSE(mix.is_loaded("fire"));
    EXPECT_EQ(render_blocks(mix, {1}), std::vector<float>(2, 0.0F));
}

// A ramp: each frame's value tells where in the loop it is.
std::shared_ptr<const DecodedLoop> ramp_loop(std::size_t frames) {
    std::vector<std::int16_t> ramp(frames);
    for (std::size_t i = 0; i < frames; ++i) ramp[i] = static_cast<std::int16_t>(i * 10 + 1);
    return make_loop(1, std::move(ramp));
}

// Renders `frames` in blocks of at most 100.
std::vector<float> render_frames(LoopMix& mix, std::size_t frames) {
    // 250 frames become blocks of 100, 100 and 50. Cutting them up matters to a rewind, which then
    // has to cross several renders and may end inside one.
    std::vector<std::size_t> blocks(frames / 100, 100);
    if (frames % 100 != 0) blocks.push_back(frames % 100);
    return render_blocks(mix, blocks);
}

// After going back, the mix writes what it would have written had every change made since
// come at the frame it went back to.
TEST(LoopMix, ARewoundMixPlaysOnAsIfTheChangesSinceCameThere) {
    using Change = std::function<void(LoopMix&)>;
    struct Case {
        const char* name;
        Change change;  // made after 300 frames, then 100 more rendered, then back 150
    };
    const Case cases[] = {
        {"no change: the voices go back to where they were", [](LoopMix&) {}},
        {"a voice started since starts there", [](LoopMix& mix) { mix.play("b", 0.5F); }},
        {"a voice started again since starts over there",
         [](LoopMix& mix) { mix.play("a", 0.25F); }},
        {"a gain set at once", [](LoopMix& mix) { mix.set_gain("a", 1.0F, false); }},
        {"a glide begun", [](LoopMix& mix) { mix.set_gain("a", 1.0F, true); }},
        {"a voice started, then gliding",
         [](LoopMix& mix) {
             mix.play("b", 0.5F);
             mix.set_gain("b", 1.0F, true);
         }},
        {"a gain set at once, then a glide",
         [](LoopMix& mix) {
             mix.set_gain("a", 0.8F, false);
             mix.set_gain("a", 0.0F, true);
         }},
        {"a voice stopped", [](LoopMix& mix) { mix.stop("a"); }},
        {"a master fade begun", [](LoopMix& mix) { mix.fade(0.0F, 0.002); }},
    };
    constexpr std::size_t kBefore = 300;
    constexpr std::size_t kAfter = 100;
    constexpr std::size_t kBack = 150;
    // 300 + 100 - 150 = 250: before the frame at which the change was made, and in the middle of
    // the third block, so the rewind has to undo the change and split a block.
    constexpr std::size_t kThere = kBefore + kAfter - kBack;
    constexpr std::size_t kPlayed = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto setup = [](LoopMix& mix) {
            mix.load("a", ramp_loop(1000));
            mix.load("b", ramp_loop(700));
            ASSERT_TRUE(mix.play("a", 0.5F));
            // With the gain moving all the time, a rewind that restored the position but not the
            // gain would be caught.
            mix.set_gain("a", 0.2F, true);  // a glide runs throughout
        };
        LoopMix rewound;
        setup(rewound);
        render_frames(rewound, kBefore);
        c.change(rewound);
        render_frames(rewound, kAfter);
        ASSERT_EQ(rewound.rewind(kBack), kBack);
        const std::vector<float> out = render_frames(rewound, kPlayed);

        LoopMix straight;
        setup(straight);
        // The reference mix renders 250 frames and then gets the change, while the other one got
        // it at frame 300. From here both must write the same output.
        render_frames(straight, kThere);
        c.change(straight);
        const std::vector<float> expected = render_frames(straight, kPlayed);
        ASSERT_EQ(out.size(), expected.size());
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], expected[i], 1e-6) << "sample " << i;
    }
}

// The master fade scales the whole mix on an equal-power curve and never touches a voice's gain.
TEST(LoopMix, TheMasterFadeFollowsAnEqualPowerCurveOverEveryVoice) {
    // A quarter turn in radians: the cosine falls from 1 to 0 over it, and a fade moves evenly
    // along that angle.
    constexpr double kQuarterTurn = 1.5707963267948966;
    struct Point {
        std::size_t frame;  // of the output since the first fade
        double factor;
    };
    struct Case {
        const char* name;
        std::function<void(LoopMix&)> fades;  // before any frame is rendered
        // The frame before whose render `refade` is called, if there is one.
        std::size_t refade_at;                // 0: none
        std::function<void(LoopMix&)> refade;
        std::vector<Point> points;
    };
    // A new fade starts from the angle reached and takes its full time whatever the distance.
    // Cancelled half-way, the angle is a quarter turn / 2, about 0.707; 0.05 s later it has halved
    // to a quarter turn / 4, about 0.924, and after 0.1 s the factor is 1. In the last case a
    // target of 4 is held to 1 and a negative time counts as at once.
    const Case cases[] = {
        {"out over 0.1 s: start, half-way, end and after",
         [](LoopMix& mix) { mix.fade(0.0F, 0.1); },
         0,
         nullptr,
         {{0, 1.0},
          {kTenth / 3, std::cos(kQuarterTurn / 3)},
          {kTenth / 2, std::cos(kQuarterTurn / 2)},
          {kTenth, 0.0},
          {3 * kTenth, 0.0}}},
        {"at once", [](LoopMix& mix) { mix.fade(0.25F, 0.0); }, 0, nullptr, {{0, 0.25}, {9, 0.25}}},
        {"cancelled half-way: back to 1 from where it was, on the same curve",
         [](LoopMix& mix) { mix.fade(0.0F, 0.1); },
         kTenth / 2,
         [](LoopMix& mix) { mix.fade(1.0F, 0.1); },
         {{kTenth / 2, std::cos(kQuarterTurn / 2)},
          {kTenth, std::cos(kQuarterTurn / 4)},
          {3 * kTenth / 2, 1.0},
          {4 * kTenth, 1.0}}},
        {"cancelled at the end: from silence back to 1",
         [](LoopMix& mix) { mix.fade(0.0F, 0.1); },
         kTenth,
         [](LoopMix& mix) { mix.fade(1.0F, 0.1); },
         {{kTenth, 0.0}, {3 * kTenth / 2, std::cos(kQuarterTurn / 2)}, {2 * kTenth, 1.0}}},
        {"cancelled at the start: stays at 1",
         [](LoopMix& mix) { mix.fade(0.0F, 0.1); },
         1,
         [](LoopMix& mix) { mix.fade(1.0F, 0.1); },
         {{1, std::cos(kQuarterTurn / kTenth)}, {kTenth, 1.0}}},
        {"out of range: clamped",
         [](LoopMix& mix) { mix.fade(4.0F, -3.0); },
         0,
         nullptr,
         {{0, 1.0}, {5, 1.0}}},
    };
    constexpr std::int16_t kValue = 16384;
    constexpr float kLevel = kValue * kScale;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopMix mix;
        // Each voice carries half the level, 0.25, so both together give kLevel, 0.5, and the fade
        // is seen to act on their sum. The different lengths make the two wrap at different
        // frames.
        mix.load("a", constant_loop(kValue / 2, 100));
        mix.load("b", constant_loop(kValue / 2, 70));
        ASSERT_TRUE(mix.play("a", 1.0F));
        ASSERT_TRUE(mix.play("b", 1.0F));
        c.fades(mix);
        std::vector<float> out;
        // Taken from the last point, so a case has to list its points by rising frame.
        const std::size_t frames = c.points.back().frame + 1;
        for (std::size_t frame = 0; frame < frames; ++frame) {
            if (c.refade && frame == c.refade_at) c.refade(mix);
            // One frame per render, so that the second fade can begin at exactly the frame a case
            // names.
            const std::vector<float> one = render_blocks(mix, {1});
            out.insert(out.end(), one.begin(), one.end());
        }
        for (const Point& point : c.points) {
            EXPECT_NEAR(out[point.frame * 2], kLevel * point.factor, 1e-5)
                << "frame " << point.frame;
            EXPECT_EQ(out[point.frame * 2], out[point.frame * 2 + 1]);
        }
        // No step a listener could hear: each sample within one curve step of the last.
        for (std::size_t frame = 1; frame < frames; ++frame)
            ASSERT_LE(std::abs(out[frame * 2] - out[(frame - 1) * 2]), kLevel * 1e-3)
                << "frame " << frame;
        EXPECT_EQ(mix.voice_gain("a"), 1.0) << "the fade leaves the voices' gains alone";
        mix.clear();
        EXPECT_EQ(mix.fade_gain(), 1.0) << "a cleared mix plays at full volume";
    }
}

TEST(LoopMix, ARewindGoesBackNoFurtherThanTheRendersItRemembers) {
    struct Case {
        const char* name;
        std::size_t renders;
        std::size_t block;
        std::size_t back;
        // What rewind returns: the frames it really went back, which may be fewer than asked.
        std::size_t went_back;
    };
    // In the last case 20 renders of 10 frames make 200, but 16 are remembered, so 160 is as far
    // as it goes.
    const Case cases[] = {
        {"nothing rendered", 0, 100, 100, 0},
        {"within what was rendered", 3, 100, 250, 250},
        {"more than was rendered", 3, 100, 1000, 300},
        {"more than it remembers: its last 16 renders", 20, 10, 1000, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopMix mix;
        mix.load("a", ramp_loop(1000));
        ASSERT_TRUE(mix.play("a", 1.0F));
        render_blocks(mix, std::vector<std::size_t>(c.renders, c.block));
        EXPECT_EQ(mix.rewind(c.back), c.went_back);
        if (c.went_back > 0) {
            const std::vector<float> out = render_frames(mix, 1);
            // For the last case 200 - 160 = 40, where the ramp holds 401.
            const std::size_t frame = c.renders * c.block - c.went_back;
            EXPECT_FLOAT_EQ(out[0], static_cast<float>(frame * 10 + 1) * kScale)
                << "it plays on from the frame it went back to";
        }
    }
}

TEST(LoopMix, AVoiceBecomingAudibleIsCountedAndTold) {
    LoopMix mix;
    mix.load("a", constant_loop(100, 10));
    int told = 0;
    mix.on_audible_start([&told] { ++told; });
    struct Step {
        const char* what;
        std::function<void()> make;
        int told_after;
    };
    // The steps build on one another in one mix, so their order matters. Nothing is rendered in
    // between, so after the glide down to 0 has been asked for, the gain has not yet moved; the
    // next rise still counts as a start. What decides is the gain a voice is heading for, not the
    // one it has at the moment.
    const Step steps[] = {
        {"a play at 0 is not heard", [&] { mix.play("a", 0.0F); }, 0},
        {"a glide up from 0 is", [&] { mix.set_gain("a", 0.5F, true); }, 1},
        {"a gain change while heard is not", [&] { mix.set_gain("a", 0.7F, false); }, 1},
        {"down to 0 is not", [&] { mix.set_gain("a", 0.0F, true); }, 1},
        {"up from 0 at once is", [&] { mix.set_gain("a", 0.3F, false); }, 2},
        {"a play above 0 is, also of a voice heard", [&] { mix.play("a", 0.3F); }, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.make();
        EXPECT_EQ(told, step.told_after);
        EXPECT_EQ(mix.audible_starts(), static_cast<std::uint64_t>(step.told_after));
    }
    mix.on_audible_start(nullptr);
    // This play would count as a start, like the last step above, so an unchanged `told` shows
    // that the listener is gone.
    mix.play("a", 1.0F);
    EXPECT_EQ(told, 3) << "a removed listener is not told";
}

}  // namespace
}  // namespace deskview
