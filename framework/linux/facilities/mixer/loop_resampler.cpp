#include "loop_resampler.hpp"

#include <gst/audio/audio.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <numeric>
#include <string>

#include "../../../core/decoded_loop.hpp"
#include "../gstreamer/gst_ptr.hpp"

namespace deskview {
namespace {

struct ResamplerDeleter {
    void operator()(GstAudioResampler* resampler) const { gst_audio_resampler_free(resampler); }
};
using ResamplerPtr = std::unique_ptr<GstAudioResampler, ResamplerDeleter>;

// Input frames handed to the resampler at a time: bounds the scratch buffers.
constexpr std::size_t kChunkFrames = 16384;

// Rounds half away from zero; written out because lrint is a library call per sample.
std::int16_t to_s16(float sample) {
    const float scaled = std::clamp(sample * 32768.0F, -32768.0F, 32767.0F);
    return static_cast<std::int16_t>(scaled < 0 ? scaled - 0.5F : scaled + 0.5F);
}

// Resamples the loop as if it ran forever and keeps one turn of it: fed `context` frames of
// its end, the loop, then `context` frames of its start; the output of the leading context
// is dropped and exactly `keep` frames are kept.
class LoopResampling {
  public:
    LoopResampling(GstAudioResampler* resampler, std::span<const float> loop, std::size_t channels,
                   std::size_t skip, std::size_t keep)
        : resampler_(resampler), loop_(loop), channels_(channels), skip_(skip), keep_(keep) {
        out_.reserve(keep * channels);
    }

    // Feeds `count` frames of the loop from frame `first` on, wrapping at its end.
    void feed(std::size_t first, std::size_t count) {
        const std::size_t frames = loop_.size() / channels_;
        in_.resize(count * channels_);
        for (std::size_t done = 0, frame = first % frames; done < count; frame = 0) {
            const std::size_t run = std::min(count - done, frames - frame);
            std::copy_n(loop_.begin() + static_cast<std::ptrdiff_t>(frame * channels_),
                        run * channels_,
                        in_.begin() + static_cast<std::ptrdiff_t>(done * channels_));
            done += run;
        }
        const gsize produced = gst_audio_resampler_get_out_frames(resampler_, count);
        resampled_.resize(produced * channels_);
        gpointer in[] = {in_.data()};
        gpointer out[] = {resampled_.data()};
        gst_audio_resampler_resample(resampler_, in, count, out, produced);

        // The part of this output that falls into the kept turn.
        const std::size_t from = std::clamp(skip_, position_, position_ + produced);
        const std::size_t to = std::clamp(skip_ + keep_, position_, position_ + produced);
        std::transform(
            resampled_.begin() + static_cast<std::ptrdiff_t>((from - position_) * channels_),
            resampled_.begin() + static_cast<std::ptrdiff_t>((to - position_) * channels_),
            std::back_inserter(out_), to_s16);
        position_ += produced;
    }

    bool complete() const { return out_.size() == keep_ * channels_; }
    std::vector<std::int16_t> take() { return std::move(out_); }

  private:
    GstAudioResampler* resampler_;
    std::span<const float> loop_;
    std::size_t channels_;
    std::size_t skip_;
    std::size_t keep_;
    std::size_t position_ = 0;  // output frames made so far, dropped ones included
    std::vector<float> in_;
    std::vector<float> resampled_;
    std::vector<std::int16_t> out_;
};

// The resampler every loop is resampled with: GStreamer's, at audioresample's quality.
ResamplerPtr make_resampler(int channels, int rate) {
    GstStructurePtr options(gst_structure_new_empty("resampler-options"));
    gst_audio_resampler_options_set_quality(GST_AUDIO_RESAMPLER_METHOD_KAISER,
                                            GST_AUDIO_RESAMPLER_QUALITY_DEFAULT, rate, kMixRate,
                                            options.get());
    return ResamplerPtr(gst_audio_resampler_new(GST_AUDIO_RESAMPLER_METHOD_KAISER,
                                                GST_AUDIO_RESAMPLER_FLAG_NONE, GST_AUDIO_FORMAT_F32,
                                                channels, rate, kMixRate, options.get()));
}

// How much of the loop's other end the filter has to see around the wrap.
struct WrapContext {
    std::size_t input_frames;   // more than the filter's reach, a whole number of periods
    std::size_t output_frames;  // what those input frames resample to
};

WrapContext wrap_context(GstAudioResampler* resampler, int rate) {
    // Output frame j lies at input frame j * rate / kMixRate, so a context of whole `period`s
    // puts the loop's first frame exactly on an output frame.
    const int common = std::gcd(rate, kMixRate);
    const auto period = static_cast<std::size_t>(rate / common);
    const std::size_t latency = gst_audio_resampler_get_max_latency(resampler);
    // More than the filter's reach, so the kept turn never sees the zeros before the input.
    const std::size_t context = ((latency + 16) / period + 1) * period;
    return {context, context / period * static_cast<std::size_t>(kMixRate / common)};
}

std::size_t output_frames(std::uint64_t frames, int rate) {
    const std::uint64_t scaled = frames * kMixRate;
    return static_cast<std::size_t>((2 * scaled + static_cast<std::uint64_t>(rate)) /
                                    (2 * static_cast<std::uint64_t>(rate)));
}

// Runs frames through a resampler in bounded chunks and hands each chunk's output on with the
// index of its first output frame.
class ResamplerRun {
  public:
    ResamplerRun(GstAudioResampler* resampler, std::size_t channels)
        : resampler_(resampler), channels_(channels) {}

    template <class Emit>
    void feed(std::span<const float> interleaved, Emit&& emit) {
        for (std::size_t done = 0; done + channels_ <= interleaved.size();) {
            const std::size_t count =
                std::min(kChunkFrames, (interleaved.size() - done) / channels_);
            in_.assign(interleaved.begin() + static_cast<std::ptrdiff_t>(done),
                       interleaved.begin() + static_cast<std::ptrdiff_t>(done + count * channels_));
            const gsize produced = gst_audio_resampler_get_out_frames(resampler_, count);
            resampled_.resize(produced * channels_);
            gpointer in[] = {in_.data()};
            gpointer out[] = {resampled_.data()};
            gst_audio_resampler_resample(resampler_, in, count, out, produced);
            emit(position_, std::span<const float>(resampled_));
            position_ += produced;
            done += count * channels_;
        }
    }

  private:
    GstAudioResampler* resampler_;
    std::size_t channels_;
    std::size_t position_ = 0;  // output frames made so far
    std::vector<float> in_;
    std::vector<float> resampled_;
};

// 16-bit samples collected in blocks of a fixed size, so that a loop of unknown length grows
// without the copies and the spare room of a doubling vector, and comes out as one vector of
// exactly its size. The blocks are as large as the mixer's mmap threshold or more, so each one
// freed goes straight back to the system.
class SampleBlocks {
  public:
    template <class Range, class Convert>
    void append(const Range& range, Convert convert) {
        auto first = std::begin(range);
        const auto last = std::end(range);
        while (first != last) {
            if (blocks_.empty() || blocks_.back().size() == kBlockSamples) {
                blocks_.emplace_back().reserve(kBlockSamples);
            }
            std::vector<std::int16_t>& block = blocks_.back();
            const auto count =
                std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(kBlockSamples - block.size()),
                                         std::distance(first, last));
            std::transform(first, first + count, std::back_inserter(block), convert);
            first += count;
            size_ += static_cast<std::size_t>(count);
        }
    }

    std::size_t size() const { return size_; }

    // The first `count` samples, in a vector with no spare room; each block is freed as soon as
    // it is copied, so the loop is held about once, not twice.
    std::vector<std::int16_t> take(std::size_t count) {
        std::vector<std::int16_t> out;
        out.reserve(count);
        for (std::vector<std::int16_t>& block : blocks_) {
            const std::size_t run = std::min(count - out.size(), block.size());
            out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(run));
            block = std::vector<std::int16_t>();
        }
        blocks_.clear();
        size_ = 0;
        return out;
    }

  private:
    static constexpr std::size_t kBlockSamples = std::size_t{1} << 21;  // 4 MB
    std::vector<std::vector<std::int16_t>> blocks_;
    std::size_t size_ = 0;
};

}  // namespace

Result<std::vector<std::int16_t>> resample_loop(std::span<const float> interleaved, int channels,
                                                int rate) {
    gst_init_once();
    if (channels < 1 || rate < 1) return make_error("Invalid audio format");
    const auto width = static_cast<std::size_t>(channels);
    const std::size_t frames = interleaved.size() / width;
    if (frames == 0) return make_error("The file holds no audio");
    if (rate == kMixRate) {
        std::vector<std::int16_t> out(frames * width);
        std::transform(interleaved.begin(),
                       interleaved.begin() + static_cast<std::ptrdiff_t>(out.size()), out.begin(),
                       to_s16);
        return out;
    }

    const ResamplerPtr resampler = make_resampler(channels, rate);
    if (!resampler) return make_error("Cannot resample from " + std::to_string(rate) + " Hz");
    const auto [context, skip] = wrap_context(resampler.get(), rate);
    const std::size_t keep = output_frames(frames, rate);

    LoopResampling resampling(resampler.get(), interleaved.first(frames * width), width, skip,
                              keep);
    const std::size_t total = context + frames + context;
    const std::size_t start = frames - context % frames;  // `context` frames before the end
    for (std::size_t fed = 0; fed < total;) {
        const std::size_t count = std::min(kChunkFrames, total - fed);
        resampling.feed(start + fed, count);
        fed += count;
    }
    if (!resampling.complete()) return make_error("Resampling came out short");
    return resampling.take();
}

// The loop is resampled from its first frame on as it arrives, which gets every output frame
// right but the first `skip` ones: for those the filter would need the loop's end, which comes
// last. At the end the loop's start is fed once more (the wrap), and a second resampler makes
// the first frames from the kept end and start, just as resample_loop does, so the result is
// the same frame for frame. A loop shorter than the kept start is resampled whole instead.
struct LoopResampler::State {
    int channels = 0;
    int rate = 0;
    std::size_t width = 0;
    ResamplerPtr resampler;  // none at kMixRate
    WrapContext context{};
    std::vector<float> head;  // the loop's first 2 * context.input_frames frames
    std::vector<float> tail;  // a ring of its last context.input_frames frames
    std::size_t tail_next = 0;
    std::uint64_t frames = 0;
    std::unique_ptr<ResamplerRun> run;
    SampleBlocks out;

    void keep_head_and_tail(std::span<const float> interleaved) {
        const std::size_t head_size = 2 * context.input_frames * width;
        if (head.size() < head_size) {
            const std::size_t take = std::min(head_size - head.size(), interleaved.size());
            head.insert(head.end(), interleaved.begin(),
                        interleaved.begin() + static_cast<std::ptrdiff_t>(take));
        }
        const std::size_t count = interleaved.size() / width;
        for (std::size_t frame = count - std::min(count, context.input_frames); frame < count;
             ++frame) {
            std::copy_n(interleaved.begin() + static_cast<std::ptrdiff_t>(frame * width), width,
                        tail.begin() + static_cast<std::ptrdiff_t>(tail_next * width));
            tail_next = (tail_next + 1) % context.input_frames;
        }
    }

    // Appends the streaming resampler's output from frame `skip` on; the frames before stay
    // zero until finish.
    void stream(std::span<const float> interleaved) {
        run->feed(interleaved, [this](std::size_t first, std::span<const float> resampled) {
            const std::size_t skip = context.output_frames;
            const std::size_t produced = resampled.size() / width;
            if (first + produced <= skip) return;
            if (out.size() == 0) out.append(std::vector<float>(skip * width), to_s16);
            const std::size_t from = std::max(first, skip) - first;
            out.append(resampled.subspan(from * width), to_s16);
        });
    }

    // The first `skip` output frames, resampled from the loop's end followed by its start.
    Result<void> make_start(std::vector<std::int16_t>& out) {
        const ResamplerPtr start = make_resampler(channels, rate);
        if (!start) return make_error("Cannot resample from " + std::to_string(rate) + " Hz");
        ResamplerRun start_run(start.get(), width);
        const std::size_t skip = context.output_frames;
        const auto emit = [&](std::size_t first, std::span<const float> resampled) {
            const std::size_t produced = resampled.size() / width;
            const std::size_t from = std::clamp(skip, first, first + produced);
            const std::size_t to = std::clamp(2 * skip, first, first + produced);
            std::transform(resampled.begin() + static_cast<std::ptrdiff_t>((from - first) * width),
                           resampled.begin() + static_cast<std::ptrdiff_t>((to - first) * width),
                           out.begin() + static_cast<std::ptrdiff_t>((from - skip) * width),
                           to_s16);
        };
        const auto ring = std::span<const float>(tail);
        start_run.feed(ring.subspan(tail_next * width), emit);
        start_run.feed(ring.first(tail_next * width), emit);
        start_run.feed(head, emit);
        return {};
    }
};

Result<LoopResampler> LoopResampler::create(int channels, int rate) {
    gst_init_once();
    if (channels < 1 || rate < 1) return make_error("Invalid audio format");
    auto state = std::make_unique<State>();
    state->channels = channels;
    state->rate = rate;
    state->width = static_cast<std::size_t>(channels);
    if (rate != kMixRate) {
        state->resampler = make_resampler(channels, rate);
        if (!state->resampler) {
            return make_error("Cannot resample from " + std::to_string(rate) + " Hz");
        }
        state->context = wrap_context(state->resampler.get(), rate);
        state->head.reserve(2 * state->context.input_frames * state->width);
        state->tail.resize(state->context.input_frames * state->width);
        state->run = std::make_unique<ResamplerRun>(state->resampler.get(), state->width);
    }
    return LoopResampler(std::move(state));
}

LoopResampler::LoopResampler(std::unique_ptr<State> state) : state_(std::move(state)) {}
LoopResampler::LoopResampler(LoopResampler&&) noexcept = default;
LoopResampler& LoopResampler::operator=(LoopResampler&&) noexcept = default;
LoopResampler::~LoopResampler() = default;

void LoopResampler::add(std::span<const float> interleaved) {
    State& state = *state_;
    const std::span<const float> whole =
        interleaved.first(interleaved.size() / state.width * state.width);
    state.frames += whole.size() / state.width;
    if (!state.resampler) {
        state.out.append(whole, to_s16);
        return;
    }
    state.keep_head_and_tail(whole);
    state.stream(whole);
}

Result<std::vector<std::int16_t>> LoopResampler::finish() && {
    State& state = *state_;
    if (state.frames == 0) return make_error("The file holds no audio");
    if (!state.resampler) return state.out.take(state.out.size());
    if (state.frames <= 2 * state.context.input_frames) {
        return resample_loop(state.head, state.channels, state.rate);
    }
    // The wrap: the loop's start after its end.
    state.stream(
        std::span<const float>(state.head).first(state.context.input_frames * state.width));
    const std::size_t keep = output_frames(state.frames, state.rate);
    if (state.out.size() < keep * state.width) return make_error("Resampling came out short");
    std::vector<std::int16_t> out = state.out.take(keep * state.width);
    if (auto start = state.make_start(out); !start) return start.error();
    return out;
}

}  // namespace deskview
