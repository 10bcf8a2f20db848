// Brings a decoded loop to the mixer's rate and sample format.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "../../../core/result.hpp"

namespace deskview {

// Converts interleaved float samples at `rate` to 16-bit samples at kMixRate, with GStreamer's
// resampler at the quality of the audioresample element. The loop is resampled as a loop: the
// filter sees the loop's end before its start and its start after its end, so the wrap comes
// out as smooth as the rest. The result has round(frames * kMixRate / rate) frames.
Result<std::vector<std::int16_t>> resample_loop(std::span<const float> interleaved, int channels,
                                                int rate);

// resample_loop for a loop that arrives in blocks: each block is resampled and converted as it
// comes, so only the 16-bit result and a few thousand float frames of the loop's start and end
// are ever held, never the float samples of the whole loop. finish gives what resample_loop
// gives for the same samples, in a vector with no spare room.
class LoopResampler {
  public:
    static Result<LoopResampler> create(int channels, int rate);
    LoopResampler(LoopResampler&&) noexcept;
    LoopResampler& operator=(LoopResampler&&) noexcept;
    ~LoopResampler();

    // Interleaved samples at the rate given to create; whole frames.
    void add(std::span<const float> interleaved);
    // The whole loop at kMixRate, as resample_loop would make it.
    Result<std::vector<std::int16_t>> finish() &&;

  private:
    struct State;
    explicit LoopResampler(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace deskview
