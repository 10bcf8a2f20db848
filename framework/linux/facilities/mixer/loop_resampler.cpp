#include "loop_resampler.hpp"

#include <gst/audio/audio.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <numeric>
#include <string>

#include "../../../core/decoded_loop.hpp"
#include "gst_ptr.hpp"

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

    GstStructurePtr options(gst_structure_new_empty("resampler-options"));
    gst_audio_resampler_options_set_quality(GST_AUDIO_RESAMPLER_METHOD_KAISER,
                                            GST_AUDIO_RESAMPLER_QUALITY_DEFAULT, rate, kMixRate,
                                            options.get());
    const ResamplerPtr resampler(
        gst_audio_resampler_new(GST_AUDIO_RESAMPLER_METHOD_KAISER, GST_AUDIO_RESAMPLER_FLAG_NONE,
                                GST_AUDIO_FORMAT_F32, channels, rate, kMixRate, options.get()));
    if (!resampler) return make_error("Cannot resample from " + std::to_string(rate) + " Hz");

    // Output frame j lies at input frame j * rate / kMixRate, so a context of whole `period`s
    // puts the loop's first frame exactly on an output frame.
    const int common = std::gcd(rate, kMixRate);
    const auto period = static_cast<std::size_t>(rate / common);
    const std::size_t latency = gst_audio_resampler_get_max_latency(resampler.get());
    // More than the filter's reach, so the kept turn never sees the zeros before the input.
    const std::size_t context = ((latency + 16) / period + 1) * period;
    const std::size_t skip = context / period * static_cast<std::size_t>(kMixRate / common);
    const std::uint64_t scaled = static_cast<std::uint64_t>(frames) * kMixRate;
    const auto keep = static_cast<std::size_t>((2 * scaled + static_cast<std::uint64_t>(rate)) /
                                               (2 * static_cast<std::uint64_t>(rate)));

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

}  // namespace deskview
