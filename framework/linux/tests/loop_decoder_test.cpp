/*
 * Puts decode_loop through shipped sound files, WAV bytes built in memory and damaged bytes, and
 * drives resample_loop and LoopResampler directly with synthetic signals. A loop is played end to
 * start, so several tests measure the frames around that wrap apart from the rest, where a click
 * or a resampler's edge would show. The helpers hand whole files to the decoder as byte vectors,
 * while web_view_decode runs a GStreamer pipeline of its own as the reference. The rank of a
 * GStreamer decoder is shared by the whole process, so the test that hides the AAC decoders has to
 * put them back before another test decodes.
 */
#include "loop_decoder.hpp"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <latch>
#include <numbers>
#include <ostream>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "gst_ptr.hpp"
#include "loop_resampler.hpp"
#include "slice_allocator.hpp"

namespace deskview {
namespace {

// The source directory is compiled in, so the tests find the sounds whatever directory they are
// started from.
const std::filesystem::path kSoundsDir = std::filesystem::path(DESKVIEW_SOURCE_DIR) / "ui/sounds";

// A file that cannot be opened gives an empty vector and no error, so callers that depend on the
// file have to check for that.
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> read_sound(const std::string& id) {
    return read_bytes(kSoundsDir / (id + ".m4a"));
}

struct ShippedLoop {
    const char* id;
    int channels;
    double seconds;
};

// GoogleTest finds this through the parameter's namespace; otherwise it would describe a failing
// parameter by the raw bytes of the struct.
void PrintTo(const ShippedLoop& shipped, std::ostream* out) {
    *out << shipped.id;
}

// The loops as the generator made them (tools/loops/src/catalogue.cpp; the lengths also in
// tests/e2e/test_loops.py).
constexpr ShippedLoop kShippedLoops[] = {
    {"stream", 2, 113.453},     {"fire", 2, 125.434},      {"rain", 2, 149.908},
    {"wind", 2, 73.468},        {"waves", 2, 98.685},      {"forest", 2, 115.200},
    {"night", 2, 172.587},      {"thunder", 2, 157.338},   {"train", 2, 66.539},
    {"flight", 2, 60.075},      {"keyboard", 2, 185.435},  {"glass-fruit", 2, 8.034},
    {"cafe", 2, 131.029},       {"pink-noise", 1, 41.192}, {"white-noise", 1, 90.023},
    {"brown-noise", 1, 90.023}, {"leaves", 2, 66.731},     {"dripping", 2, 89.856},
};

// What a looping player hears of one channel, measured as tools/loops/check/decode.js does on
// the web view's decode.
struct ChannelMeasure {
    double p999 = 0;       // the 99.9th percentile of the jumps between neighbouring samples
    double seam_jump = 0;  // the jump from the last sample back to the first
    // The reference for the two edges: they are judged against the loop's own level, so a quiet
    // loop is held to the same rule as a loud one.
    double rms_all = 0;
    double rms_head = 0;  // the first 50 ms
    double rms_tail = 0;  // the last 50 ms
};

// Reads one channel out of the interleaved samples. The loop has to be at least 50 ms long,
// because frames - edge is unsigned and would wrap around for a shorter one.
ChannelMeasure measure_channel(const DecodedLoop& loop, int channel) {
    const std::size_t frames = loop.frames();
    const auto at = [&](std::size_t frame) {
        return static_cast<double>(loop.samples[frame * loop.channels + channel]);
    };
    // The divisor is at least 1, so an empty range gives 0 instead of a division by zero.
    const auto rms = [&](std::size_t from, std::size_t to) {
        double sum = 0;
        for (std::size_t i = from; i < to; ++i) sum += at(i) * at(i);
        return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(1, to - from)));
    };
    std::vector<double> jumps(frames - 1);
    for (std::size_t i = 1; i < frames; ++i) jumps[i - 1] = std::abs(at(i) - at(i - 1));
    // The index of the percentile in sorted order: glass-fruit, with about 354299 frames, has
    // 354298 jumps and so rank 353943, which leaves 354 places above it.
    const auto rank = std::min(jumps.size() - 1,
                               static_cast<std::size_t>(0.999 * static_cast<double>(jumps.size())));
    // Puts the value of that rank in its place without sorting the rest. The jumps are no longer
    // in time order afterwards, so nothing below may use them by frame.
    std::nth_element(jumps.begin(), jumps.begin() + static_cast<std::ptrdiff_t>(rank), jumps.end());
    // 50 ms is 2205 frames at 44100 Hz.
    const auto edge = static_cast<std::size_t>(std::lround(0.05 * kMixRate));
    return {jumps[rank], std::abs(at(0) - at(frames - 1)), rms(0, frames), rms(0, edge),
            rms(frames - edge, frames)};
}

// The first and last 50 ms stay within 60 dB of the whole loop.
const double kEdgeFloor = std::pow(10.0, -60.0 / 20.0);

// Has no state of its own; it ties the test body to the table, one test for each row.
class LoopDecoderShippedLoop : public testing::TestWithParam<ShippedLoop> {};

TEST_P(LoopDecoderShippedLoop, DecodesToItsLengthWithoutAClickAtTheWrap) {
    const ShippedLoop& shipped = GetParam();
    const std::vector<std::uint8_t> bytes = read_sound(shipped.id);
    // Tells a missing file apart from one that does not decode, since read_bytes reports neither.
    ASSERT_FALSE(bytes.empty()) << "no file " << kSoundsDir / (std::string(shipped.id) + ".m4a");

    const Result<DecodedLoop> loop = decode_loop(bytes);
    ASSERT_TRUE(loop.ok()) << loop.error().message;
    EXPECT_EQ(loop->channels, shipped.channels);
    // A remainder would be a partial frame at the end, after which the channels would trade places
    // when the loop starts over.
    EXPECT_EQ(loop->samples.size() % static_cast<std::size_t>(loop->channels), 0U);
    const auto expected_frames = std::llround(shipped.seconds * kMixRate);
    // The count is made signed before the subtraction, as an unsigned difference would wrap when
    // the loop is shorter than expected. For glass-fruit 8.034 s gives 354299 frames, and 354297
    // to 354301 pass.
    EXPECT_LE(std::llabs(static_cast<long long>(loop->frames()) - expected_frames), 2)
        << loop->frames() << " frames, expected " << expected_frames;
    EXPECT_EQ(loop->samples.capacity(), loop->samples.size())
        << "the mixer holds the samples for as long as the loop plays: no spare room";

    for (int channel = 0; channel < loop->channels; ++channel) {
        const ChannelMeasure m = measure_channel(*loop, channel);
        SCOPED_TRACE("channel " + std::to_string(channel));
        // A wrap no rougher than the jumps the sound makes anyway is not heard as a click. The
        // percentile is used and not the largest jump, so a few sharp transients cannot excuse a
        // bad seam.
        EXPECT_LE(m.seam_jump, m.p999);
        // Complete silence would satisfy the three other checks, with 0 on both sides of each, so
        // it is ruled out here.
        EXPECT_GT(m.rms_all, 0);
        // The floor is a factor of 0.001: a loop with an overall level of 3000 needs at least 3 in
        // its first and last 50 ms. Padding left in by the codec would be close to silent and fall
        // below it.
        EXPECT_GE(m.rms_head, m.rms_all * kEdgeFloor);
        EXPECT_GE(m.rms_tail, m.rms_all * kEdgeFloor);
    }
}

INSTANTIATE_TEST_SUITE_P(LoopDecoder, LoopDecoderShippedLoop, testing::ValuesIn(kShippedLoops),
                         [](const testing::TestParamInfo<ShippedLoop>& info) {
                             // GoogleTest takes only letters, digits and underscores in a test
                             // name, so glass-fruit becomes glass_fruit.
                             std::string name = info.param.id;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Compares the sets both ways: a new sound without a row fails as well as a row whose file is
// gone, so no shipped file goes without the checks above.
TEST(LoopDecoderShippedLoops, TheTableHoldsEveryShippedFile) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(kSoundsDir)) {
        if (entry.path().extension() == ".m4a") files.insert(entry.path().stem().string());
    }
    std::set<std::string> listed;
    for (const ShippedLoop& shipped : kShippedLoops) listed.insert(shipped.id);
    EXPECT_EQ(files, listed);
}

// A stop ends a decode with an error whenever it comes: before the decode or while it runs
// on another thread (the longest loop, so the stop lands while its pipeline plays).
TEST(LoopDecoder, AStopEndsTheDecodeWithoutALoop) {
    const std::vector<std::uint8_t> bytes = read_sound("keyboard");
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "stopped before" : "stopped while decoding");
        std::stop_source stop;
        if (before) stop.request_stop();
        // Lets the decode and the stop start together, so that the second round does not just stop
        // a thread that has yet to run.
        std::latch started(2);
        // Starts as an error with a different text, so the comparison of the message fails if the
        // thread never stored a result.
        Result<DecodedLoop> loop = make_error("not run");
        std::thread decoding([&] {
            started.arrive_and_wait();
            loop = decode_loop(bytes, stop.get_token());
        });
        started.arrive_and_wait();
        // In the first round this second request changes nothing, since a stop source that has
        // been asked to stop stays that way.
        stop.request_stop();
        // The thread writes loop and reads bytes by reference, so it has to end before loop is
        // read and before either goes out of scope.
        decoding.join();
        ASSERT_FALSE(loop.ok()) << loop->frames() << " frames";
        EXPECT_EQ(loop.error().message, "Decoding cancelled");
    }
}

// GStreamer takes its buffers and queue entries from GLib's slices; what a decode frees there
// has to go back to malloc, on whatever thread it ran, or it stays in the process for good.
TEST(LoopDecoder, TheSlicesADecodeFreesGoBackToMalloc) {
    EXPECT_TRUE(slices_from_malloc());
    constexpr std::size_t kSlices = 4096;
    constexpr std::size_t kSize = 256;
    std::size_t before = 0;
    std::size_t taken = 0;
    std::size_t after = 0;
    std::thread decoding([&] {
        // The array of pointers is allocated before the first reading, so that only the slices
        // count in the difference.
        std::vector<void*> slices(kSlices);
        before = mallinfo2().uordblks;
        for (void*& slice : slices) slice = g_slice_alloc(kSize);
        taken = mallinfo2().uordblks;
        for (void* slice : slices) g_slice_free1(kSize, slice);
        after = mallinfo2().uordblks;
    });
    decoding.join();
    // 4096 slices of 256 bytes are 1048576 bytes. The growth may be larger, because malloc adds
    // its own bookkeeping to each block.
    EXPECT_GE(taken, before + kSlices * kSize);
    // Less than a tenth, about 105 kB, may still count as in use after the frees, which leaves
    // room for blocks malloc keeps at hand. Slices held in a cache of GLib's would keep nearly the
    // whole megabyte.
    EXPECT_LT(after, before + kSlices * kSize / 10) << "freed slices stay out of malloc's hands";
}

// Each decode has a pipeline of its own: two at once give what each gives alone.
TEST(LoopDecoder, DecodesTwoFilesOnTwoThreadsAtOnce) {
    const std::vector<std::uint8_t> first = read_sound("leaves");
    const std::vector<std::uint8_t> second = read_sound("glass-fruit");
    // Decoded one after the other first, as the reference for the concurrent run.
    const Result<DecodedLoop> first_alone = decode_loop(first);
    const Result<DecodedLoop> second_alone = decode_loop(second);
    ASSERT_TRUE(first_alone.ok()) << first_alone.error().message;
    ASSERT_TRUE(second_alone.ok()) << second_alone.error().message;

    // Releases both threads at the same moment, so the decodes overlap even though one thread is
    // created before the other.
    std::latch start(2);
    Result<DecodedLoop> first_together = make_error("not run");
    Result<DecodedLoop> second_together = make_error("not run");
    std::thread a([&] {
        start.arrive_and_wait();
        first_together = decode_loop(first);
    });
    std::thread b([&] {
        start.arrive_and_wait();
        second_together = decode_loop(second);
    });
    a.join();
    b.join();

    ASSERT_TRUE(first_together.ok()) << first_together.error().message;
    ASSERT_TRUE(second_together.ok()) << second_together.error().message;
    EXPECT_EQ(first_together->channels, first_alone->channels);
    // Compared without a tolerance: the same input has to give the same samples whatever else is
    // being decoded.
    EXPECT_TRUE(first_together->samples == first_alone->samples);
    EXPECT_EQ(second_together->channels, second_alone->channels);
    EXPECT_TRUE(second_together->samples == second_alone->samples);
}

// What the web view's decodeAudioData gives at kMixRate: the same elements, in one pipeline.
std::vector<float> web_view_decode(const std::filesystem::path& file) {
    // Has to come before the other GStreamer calls. A filtered run may get here without an earlier
    // decode having done it.
    gst_init_once();
    GErrorPtr error;
    GstElementPtr pipeline = GstElementPtr::ref_sink(gst_parse_launch(
        "filesrc name=file ! decodebin ! audioconvert ! audioresample ! "
        "audio/x-raw,format=F32LE,rate=44100,layout=interleaved ! appsink name=sink sync=false",
        GErrorOut(error)));
    // A fatal assertion needs a function that returns void, so the failure is recorded and an
    // empty result handed back.
    if (!pipeline) {
        ADD_FAILURE() << error_message(error);
        return {};
    }
    // gst_bin_get_by_name returns a new reference, which the pointer has to release.
    const GstElementPtr source(gst_bin_get_by_name(GST_BIN(pipeline.get()), "file"));
    const GstElementPtr sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
    // Set as a property and not written into the pipeline text, where a space in the path would
    // need quoting.
    g_object_set(source.get(), "location", file.c_str(), nullptr);
    // Declared after the three element pointers and so destroyed before them: a pipeline must be
    // stopped before its last reference goes.
    const GstStopOnExit stop(pipeline.get());
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    std::vector<float> samples;
    // Ends at the end of the stream; the timeout only catches a pipeline that never ends.
    while (GstSamplePtr sample{
        gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), 60 * GST_SECOND)}) {
        const GstBufferReadMap map(gst_sample_get_buffer(sample.get()));
        const auto* data = reinterpret_cast<const float*>(map.data());
        // The mapped memory is valid only during this round of the loop, so the samples are copied
        // out.
        samples.insert(samples.end(), data, data + map.size() / sizeof(float));
    }
    // The pull gives null both at the end of the stream and on a timeout; this check tells a
    // complete decode from one that got stuck.
    EXPECT_TRUE(gst_app_sink_is_eos(GST_APP_SINK(sink.get())));
    return samples;
}

// Only the frames near the wrap may differ: there the web view's resampler sees silence
// around the file, this one the other end of the loop.
TEST(LoopDecoder, EqualsTheWebViewsDecodeAwayFromTheWrap) {
    // About 23 ms at 44100 Hz, left out at each end.
    constexpr std::size_t kWrapFrames = 1000;
    for (const char* id : {"flight", "train", "glass-fruit"}) {
        SCOPED_TRACE(id);
        const Result<DecodedLoop> loop = decode_loop(read_sound(id));
        ASSERT_TRUE(loop.ok()) << loop.error().message;
        const std::vector<float> web = web_view_decode(kSoundsDir / (std::string(id) + ".m4a"));
        const auto channels = static_cast<std::size_t>(loop->channels);
        const std::size_t web_frames = web.size() / channels;
        EXPECT_LE(std::max(web_frames, loop->frames()) - std::min(web_frames, loop->frames()), 2U);

        double worst = 0;
        std::size_t worst_at = 0;
        // Both bounds are counted in samples, not frames: with two channels the comparison starts
        // at index 2000. The subtraction is unsigned and needs more than 1000 frames, which even
        // glass-fruit exceeds by far.
        const std::size_t end = (std::min(web_frames, loop->frames()) - kWrapFrames) * channels;
        for (std::size_t i = kWrapFrames * channels; i < end; ++i) {
            // The reference has floats from -1 to 1, so they are brought to the 16-bit scale
            // first: 0.5 becomes 16384. A difference of one step is allowed below for rounding.
            const double difference = std::abs(loop->samples[i] - web[i] * 32768.0);
            if (difference > worst) {
                worst = difference;
                worst_at = i / channels;
            }
        }
        EXPECT_LE(worst, 1.0) << "at frame " << worst_at;
    }
}

struct LoopRate {
    // The rate of the input; the output is at kMixRate.
    int rate;
    double seconds;
};

void PrintTo(const LoopRate& loop, std::ostream* out) {
    *out << loop.seconds << " s at " << loop.rate << " Hz";
}

class LoopDecoderResampling : public testing::TestWithParam<LoopRate> {};

// Two cosines with whole cycles in the loop: played around, the result must stay those
// cosines at kMixRate, across the wrap as well as inside. The shortest loop is shorter than
// the resampler's filter.
TEST_P(LoopDecoderResampling, KeepsAPeriodicSignalPeriodicAcrossTheWrap) {
    const auto [rate, seconds] = GetParam();
    // Rounds to a whole number of cycles in the loop. In 0.01 s, 440 Hz would make 4.4 cycles and
    // becomes 400 Hz with 4, while 660 Hz becomes 700 Hz with 7. In 0.5 s both stay as they are. A
    // broken cycle would put a real jump at the wrap and spoil the comparison.
    const double frequencies[] = {std::round(440 * seconds) / seconds,
                                  std::round(660 * seconds) / seconds};
    constexpr double kAmplitude = 0.5;
    const auto cosine = [&](int channel, double time) {
        return kAmplitude * std::cos(2 * std::numbers::pi * frequencies[channel] * time);
    };
    const auto frames = std::lround(seconds * rate);
    std::vector<float> in;
    for (long frame = 0; frame < frames; ++frame) {
        for (int channel = 0; channel < 2; ++channel) {
            in.push_back(static_cast<float>(cosine(channel, static_cast<double>(frame) / rate)));
        }
    }

    const auto out = resample_loop(in, 2, rate);
    ASSERT_TRUE(out.ok()) << out.error().message;
    const auto out_frames = static_cast<std::size_t>(std::llround(seconds * kMixRate));
    // Two channels, hence twice the frames. The shortest case goes from 80 frames at 8000 Hz to
    // 441.
    ASSERT_EQ(out->size(), out_frames * 2);
    // The resampler's own small delay shows everywhere alike; a wrap resampled as the end of
    // the signal would show as a larger error near either end.
    constexpr std::size_t kNearTheWrap = 100;
    double near_wrap = 0;
    double elsewhere = 0;
    for (std::size_t frame = 0; frame < out_frames; ++frame) {
        for (int channel = 0; channel < 2; ++channel) {
            const double expected = 32768 * cosine(channel, static_cast<double>(frame) / kMixRate);
            const double error = std::abs((*out)[frame * 2 + channel] - expected);
            // Of the 441 frames in the shortest case, 0 to 99 and 341 to 440 count as near the
            // wrap, which leaves 241 to compare them with.
            const bool at_wrap = frame < kNearTheWrap || frame >= out_frames - kNearTheWrap;
            double& worst = at_wrap ? near_wrap : elsewhere;
            worst = std::max(worst, error);
        }
    }
    // The allowance of 16 is on the 16-bit scale, where the cosines reach 16384.
    EXPECT_LE(near_wrap, elsewhere + 16);
    // The check above only compares two errors, and a result wrong everywhere alike would pass it.
    // This one limits the error itself to a tenth of the amplitude, 1638.4.
    EXPECT_LT(elsewhere, kAmplitude * 32768 * 0.1);
}

INSTANTIATE_TEST_SUITE_P(LoopDecoder, LoopDecoderResampling,
                         testing::Values(LoopRate{8000, 0.01}, LoopRate{8000, 0.5},
                                         LoopRate{22050, 0.5}, LoopRate{24000, 0.5},
                                         LoopRate{32000, 0.5}, LoopRate{48000, 0.5},
                                         LoopRate{96000, 0.5}),
                         [](const testing::TestParamInfo<LoopRate>& info) {
                             // The length is part of the name because 8000 Hz occurs twice and
                             // test names have to be unique: 8000Hz_10ms and 8000Hz_500ms.
                             return std::to_string(info.param.rate) + "Hz_" +
                                    std::to_string(std::lround(info.param.seconds * 1000)) + "ms";
                         });

// A loop resampled block by block as it decodes comes out as the same loop resampled whole,
// frame for frame, whatever the blocks' sizes: around the wrap as well, where the streaming
// resampler has to make the loop's first frames once it knows the end. Noise, so that any
// frame out of place shows. The 10 ms loop is shorter than the wrap's context on either side.
TEST(LoopResamplerStreaming, GivesWhatTheWholeLoopGivesForAnyBlockSize) {
    struct Case {
        int rate;
        int channels;
        double seconds;
    };
    // Covers rates below and above the mix rate, one and two channels, and 44100 Hz, where the
    // rate is already right.
    const Case cases[] = {{48000, 2, 0.5},  {22050, 1, 0.3}, {8000, 2, 0.01},
                          {96000, 2, 0.25}, {32000, 2, 0.2}, {44100, 2, 0.1}};
    for (const Case& loop : cases) {
        const auto frames = static_cast<std::size_t>(std::lround(loop.seconds * loop.rate));
        const auto width = static_cast<std::size_t>(loop.channels);
        std::vector<float> in(frames * width);
        // Starts from the same value for each case, so a failure can be repeated exactly.
        std::uint32_t noise = 12345;
        for (float& sample : in) {
            noise = noise * 1664525U + 1013904223U;
            // The upper 24 bits fit a float exactly and give 0 up to 1, which is stretched to -0.8
            // up to 0.8.
            sample = static_cast<float>(noise >> 8) / static_cast<float>(1U << 24) * 1.6F - 0.8F;
        }
        const auto whole = resample_loop(in, loop.channels, loop.rate);
        ASSERT_TRUE(whole.ok()) << whole.error().message;
        // Single frames, a size that leaves a remainder, a common size, and one above the longest
        // case of 24000 frames, so that the whole loop arrives in one call.
        for (const std::size_t block_frames :
             {std::size_t{1}, std::size_t{7}, std::size_t{1024}, std::size_t{100000}}) {
            SCOPED_TRACE(std::to_string(loop.rate) + " Hz, " + std::to_string(loop.channels) +
                         " channels, " + std::to_string(frames) + " frames in blocks of " +
                         std::to_string(block_frames));
            auto resampler = LoopResampler::create(loop.channels, loop.rate);
            ASSERT_TRUE(resampler.ok()) << resampler.error().message;
            for (std::size_t first = 0; first < frames; first += block_frames) {
                // The last block takes what is left: 24000 frames in blocks of 1024 make 23 full
                // ones and one of 448.
                const std::size_t count = std::min(block_frames, frames - first);
                resampler->add(std::span<const float>(in).subspan(first * width, count * width));
            }
            // finish is called on an rvalue and ends the resampler's use; the next block size gets
            // a new one.
            const auto streamed = std::move(*resampler).finish();
            ASSERT_TRUE(streamed.ok()) << streamed.error().message;
            // Has to stop the test on a mismatch, because std::mismatch below takes its length
            // from streamed alone and would read past the end of a shorter whole.
            ASSERT_EQ(streamed->size(), whole->size());
            EXPECT_EQ(streamed->capacity(), streamed->size());
            const auto [differs, expected] =
                std::mismatch(streamed->begin(), streamed->end(), whole->begin());
            // The message dereferences both iterators, which is valid because it is built only
            // when a difference was found.
            EXPECT_TRUE(differs == streamed->end())
                << "frame " << (differs - streamed->begin()) / static_cast<long>(width) << ": "
                << *differs << " instead of " << *expected;
        }
    }
}

// The resampler is created without trouble; it is finish that has to report that nothing was
// added.
TEST(LoopResamplerStreaming, ALoopWithoutSamplesIsAnError) {
    auto resampler = LoopResampler::create(2, 48000);
    ASSERT_TRUE(resampler.ok()) << resampler.error().message;
    EXPECT_FALSE(std::move(*resampler).finish().ok());
}

// A 16-bit PCM WAV file; samples interleaved.
std::vector<std::uint8_t> wav_file(int channels, int rate, const std::vector<std::int16_t>& pcm) {
    std::vector<std::uint8_t> out;
    // Writes the lowest byte first, as WAV requires: 48000 in four bytes is 80 BB 00 00 in hex.
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    const auto put_tag = [&](const char* tag) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
    };
    const auto data_bytes = static_cast<std::uint32_t>(pcm.size() * 2);
    const auto block = static_cast<std::uint32_t>(channels * 2);
    put_tag("RIFF");
    // The size counts what follows this field: 4 bytes for WAVE, 24 for the fmt chunk and 8 for
    // the head of the data chunk, 36 in all, plus the samples.
    put(36 + data_bytes, 4);
    put_tag("WAVE");
    put_tag("fmt ");
    put(16, 4);
    put(1, 2);  // PCM
    put(static_cast<std::uint32_t>(channels), 2);
    put(static_cast<std::uint32_t>(rate), 4);
    // Bytes per second: six channels make frames of 12 bytes, so 48000 Hz gives 576000.
    put(static_cast<std::uint32_t>(rate) * block, 4);
    put(block, 2);
    put(16, 2);
    put_tag("data");
    put(data_bytes, 4);
    for (const std::int16_t sample : pcm) put(static_cast<std::uint16_t>(sample), 2);
    return out;
}

// Distinct ramps per channel, so any gain, dither or swap of channels shows.
std::vector<std::int16_t> channel_ramps(int channels, int frames) {
    std::vector<std::int16_t> pcm;
    for (int frame = 0; frame < frames; ++frame) {
        for (int channel = 0; channel < channels; ++channel) {
            // The first channel climbs from -8000 to -4 in steps of 4, the second from -8000 to
            // 7992 in steps of 8, and both start over after 2000 frames.
            pcm.push_back(static_cast<std::int16_t>((frame % 2000) * (channel + 1) * 4 - 8000));
        }
    }
    return pcm;
}

TEST(LoopDecoder, SixteenBitAudioAtTheMixRateComesOutUnchanged) {
    for (const int channels : {1, 2}) {
        SCOPED_TRACE(std::to_string(channels) + " channels");
        const std::vector<std::int16_t> pcm = channel_ramps(channels, kMixRate / 2);
        const Result<DecodedLoop> loop = decode_loop(wav_file(channels, kMixRate, pcm));
        ASSERT_TRUE(loop.ok()) << loop.error().message;
        EXPECT_EQ(loop->channels, channels);
        // Exact equality is a fair demand, as a float holds each 16-bit value without loss and
        // there is no rate to convert.
        EXPECT_TRUE(loop->samples == pcm);
    }
}

TEST(LoopDecoder, MixesMoreThanTwoChannelsDownToTwoAtTheMixRate) {
    const int rate = 48000;
    const Result<DecodedLoop> loop = decode_loop(wav_file(6, rate, channel_ramps(6, rate / 2)));
    ASSERT_TRUE(loop.ok()) << loop.error().message;
    EXPECT_EQ(loop->channels, 2);
    // 24000 frames at 48000 Hz should become 22050.
    EXPECT_LE(std::llabs(static_cast<long long>(loop->frames()) - kMixRate / 2), 2);
    // Silence would have the right length and channel count too.
    EXPECT_TRUE(std::any_of(loop->samples.begin(), loop->samples.end(),
                            [](std::int16_t sample) { return sample != 0; }));
}

struct BadInput {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

// The cuts below take iterators at fixed distances, so glass-fruit has to be present and at least
// 2000 bytes long.
std::vector<BadInput> bad_inputs() {
    std::vector<std::uint8_t> noise(std::size_t{64} * 1024);
    std::uint32_t state = 12345;
    for (auto& byte : noise) {
        state = state * 1664525U + 1013904223U;
        // Takes the top byte, because the low bits of such a generator repeat after a short
        // period.
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    // The shipped files keep their index (the moov box) after the samples.
    const std::vector<std::uint8_t> loop = read_sound("glass-fruit");
    const std::vector<std::uint8_t> start_only(loop.begin(), loop.begin() + 2000);
    const std::vector<std::uint8_t> index_cut(loop.begin(), loop.end() - 1000);
    std::vector<std::uint8_t> index_overwritten = loop;
    // Unlike the cut file, this one keeps its full length, so the fault lies in the content of the
    // index and not in a missing end.
    std::fill(index_overwritten.end() - 1500, index_overwritten.end(), std::uint8_t{0xff});
    return {
        {"empty", {}},
        {"noise", noise},
        {"only the start of a file", start_only},
        {"index cut off", index_cut},
        {"index overwritten", index_overwritten},
    };
}

TEST(LoopDecoder, UnreadableInputIsAnError) {
    for (const BadInput& input : bad_inputs()) {
        SCOPED_TRACE(input.name);
        const Result<DecodedLoop> loop = decode_loop(input.bytes);
        ASSERT_FALSE(loop.ok()) << loop->frames() << " frames";
        EXPECT_FALSE(loop.error().message.empty());
    }
}

// Takes every AAC decoder out of autoplugging while it lives, as if none were installed.
class WithoutAacDecoders {
  public:
    WithoutAacDecoders() {
        gst_init_once();
        // With GST_RANK_NONE as the minimum, the list includes decoders that autoplugging would
        // not pick by itself.
        GList* decoders = gst_element_factory_list_get_elements(
            GST_ELEMENT_FACTORY_TYPE_DECODER | GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO, GST_RANK_NONE);
        GstCapsPtr aac(gst_caps_from_string("audio/mpeg, mpegversion=(int)4"));
        // FALSE accepts a decoder whose caps merely overlap with AAC, so one that also handles
        // other MPEG audio is hidden as well.
        GList* aac_decoders =
            gst_element_factory_list_filter(decoders, aac.get(), GST_PAD_SINK, FALSE);
        for (GList* item = aac_decoders; item; item = item->next) {
            auto* feature = GST_PLUGIN_FEATURE(item->data);
            // Takes a reference of its own, because the lists freed below give up theirs, and
            // keeps the old rank for the destructor.
            saved_.emplace_back(GObjectPtr<GstPluginFeature>::ref(feature),
                                gst_plugin_feature_get_rank(feature));
            gst_plugin_feature_set_rank(feature, GST_RANK_NONE);
        }
        gst_plugin_feature_list_free(aac_decoders);
        gst_plugin_feature_list_free(decoders);
    }
    WithoutAacDecoders(const WithoutAacDecoders&) = delete;
    WithoutAacDecoders& operator=(const WithoutAacDecoders&) = delete;
    ~WithoutAacDecoders() {
        // Ranks belong to the process, so without this the tests that run later would find no AAC
        // decoder.
        for (auto& [feature, rank] : saved_) gst_plugin_feature_set_rank(feature.get(), rank);
    }

    // False when there was no AAC decoder to hide, in which case a failing decode would prove
    // nothing about this class.
    bool any() const { return !saved_.empty(); }

  private:
    std::vector<std::pair<GObjectPtr<GstPluginFeature>, guint>> saved_;
};

TEST(LoopDecoder, AFileWithoutADecoderNamesTheMissingOne) {
    const std::vector<std::uint8_t> bytes = read_sound("glass-fruit");
    // Needs a name: a temporary would restore the decoders before decode_loop runs.
    const WithoutAacDecoders hidden;
    ASSERT_TRUE(hidden.any());
    const Result<DecodedLoop> loop = decode_loop(bytes);
    ASSERT_FALSE(loop.ok());
    EXPECT_NE(loop.error().message.find("Missing decoder"), std::string::npos)
        << loop.error().message;
}

}  // namespace
}  // namespace deskview
