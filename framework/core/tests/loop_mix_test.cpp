#include "loop_mix.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace deskview {
namespace {

constexpr float kScale = 1.0F / 32768.0F;
constexpr std::size_t kTenth = 4410;  // frames in 0.1 s, the glide's time constant

std::shared_ptr<const DecodedLoop> make_loop(int channels, std::vector<std::int16_t> samples) {
    return std::make_shared<const DecodedLoop>(DecodedLoop{channels, std::move(samples)});
}

// A loop that holds one value: its output shows the gain directly.
std::shared_ptr<const DecodedLoop> constant_loop(std::int16_t value, std::size_t frames) {
    return make_loop(1, std::vector<std::int16_t>(frames, value));
}

// Renders `blocks` one after the other and returns all frames, interleaved.
std::vector<float> render_blocks(LoopMix& mix, const std::vector<std::size_t>& blocks) {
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
    const std::vector<std::vector<std::size_t>> splits = {{12}, {7, 5}, {5, 5, 2}, {3, 4, 1, 4}};
    for (const auto& blocks : splits) {
        LoopMix mix;
        mix.load("tick", make_loop(1, samples));
        ASSERT_TRUE(mix.play("tick", 1.0F));
        const std::vector<float> out = render_blocks(mix, blocks);
        ASSERT_EQ(out.size(), 24u);
        for (std::size_t frame = 0; frame < 12; ++frame) {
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
    EXPECT_FLOAT_EQ(out[0], 0.5F + 0.0625F);
    EXPECT_FLOAT_EQ(out[1], 0.5F - 0.0625F);
    EXPECT_FLOAT_EQ(out[2], 0.25F + 0.0625F);
    EXPECT_FLOAT_EQ(out[3], 0.25F - 0.0625F);
}

TEST(LoopMix, GlideFollowsSetTargetAtTimeAndSetAtOnceEndsIt) {
    LoopMix mix;
    mix.load("pink", constant_loop(16384, 1000));
    ASSERT_TRUE(mix.play("pink", 0.0F));
    mix.set_gain("pink", 1.0F, true);
    EXPECT_DOUBLE_EQ(*mix.voice_gain("pink"), 0.0) << "a glide starts where the gain is";

    // After t seconds the gain is 1 - e^(-t / 0.1) of the way: 63 % at 0.1 s, 95 % at 0.3 s.
    std::vector<float> block(kTenth * 2);
    mix.render(block.data(), kTenth);
    EXPECT_NEAR(*mix.voice_gain("pink"), 1 - std::exp(-1.0), 1e-9);
    EXPECT_NEAR(block[2 * (kTenth - 1)], 0.5 * (1 - std::exp(-4409.0 / 4410)), 1e-6)
        << "each sample plays at the gain of its own time";
    for (int i = 0; i < 2; ++i) mix.render(block.data(), kTenth);
    EXPECT_NEAR(*mix.voice_gain("pink"), 1 - std::exp(-3.0), 1e-9);

    // Gliding down works the same way, from wherever the gain is.
    mix.set_gain("pink", 0.0F, true);
    mix.render(block.data(), kTenth);
    EXPECT_NEAR(*mix.voice_gain("pink"), (1 - std::exp(-3.0)) * std::exp(-1.0), 1e-9);

    mix.set_gain("pink", 0.25F, false);
    EXPECT_DOUBLE_EQ(*mix.voice_gain("pink"), 0.25);
    mix.render(block.data(), kTenth);
    EXPECT_DOUBLE_EQ(*mix.voice_gain("pink"), 0.25) << "set at once leaves no glide running";
    EXPECT_FLOAT_EQ(block[0], 0.125F);
    EXPECT_FLOAT_EQ(block[2 * (kTenth - 1) + 1], 0.125F);
}

TEST(LoopMix, AGlideToSilenceArrivesAndASilentVoiceKeepsItsPlace) {
    // A ramp: each frame's value tells where in the loop it is.
    std::vector<std::int16_t> ramp(1000);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::int16_t>(i + 1);
    LoopMix mix;
    mix.load("ramp", make_loop(1, ramp));
    ASSERT_TRUE(mix.play("ramp", 1.0F));
    mix.set_gain("ramp", 0.0F, true);
    std::vector<float> block(kTenth * 2);
    // Two seconds: e^-20 of the way left, far below a 16-bit step, so the glide has ended.
    for (int i = 0; i < 20; ++i) mix.render(block.data(), kTenth);
    EXPECT_EQ(*mix.voice_gain("ramp"), 0.0);

    // Silent, the voice is not heard but goes on through the loop, as a playing one does.
    constexpr std::size_t kSilent = 333;
    mix.render(block.data(), kSilent);
    for (std::size_t i = 0; i < 2 * kSilent; ++i) ASSERT_EQ(block[i], 0.0F) << "sample " << i;
    mix.set_gain("ramp", 1.0F, false);
    mix.render(block.data(), 1);
    const std::size_t played = 20 * kTenth + kSilent;
    EXPECT_FLOAT_EQ(block[0], static_cast<float>(played % ramp.size() + 1) * kScale);
}

TEST(LoopMix, GainsAreClampedToZeroToOne) {
    struct Case {
        float asked;
        double played;
    };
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
    ASSERT_TRUE(mix.play("tick", 0.5F));
    EXPECT_EQ(mix.voice_count(), 1u);
    EXPECT_FLOAT_EQ(render_blocks(mix, {1})[0], 50 * kScale);
}

TEST(LoopMix, UnloadingOrReplacingAPlayingLoopSilencesIt) {
    LoopMix mix;
    auto rain = make_loop(1, {1000, 1000});
    std::weak_ptr<const DecodedLoop> watch = rain;
    mix.load("rain", std::move(rain));
    mix.load("fire", make_loop(1, {2000}));
    ASSERT_TRUE(mix.play("rain", 1.0F));
    ASSERT_TRUE(mix.play("fire", 1.0F));

    mix.unload("rain");
    EXPECT_TRUE(watch.expired()) << "unload frees the samples";
    EXPECT_FALSE(mix.is_loaded("rain"));
    EXPECT_FALSE(mix.play("rain", 1.0F));
    EXPECT_FLOAT_EQ(render_blocks(mix, {1})[0], 2000 * kScale) << "only fire is left";
    mix.unload("never-loaded");

    mix.load("fire", make_loop(1, {3000}));
    EXPECT_EQ(mix.voice_count(), 0u) << "a new loop under the id stops the old voice";
    ASSERT_TRUE(mix.play("fire", 1.0F));
    EXPECT_FLOAT_EQ(render_blocks(mix, {1})[0], 3000 * kScale);

    mix.clear();
    EXPECT_FALSE(mix.is_loaded("fire"));
    EXPECT_EQ(render_blocks(mix, {1}), std::vector<float>(2, 0.0F));
}

}  // namespace
}  // namespace deskview
