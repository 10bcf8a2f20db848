// Brings a decoded loop to the mixer's rate and sample format.
#pragma once

#include <cstdint>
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

}  // namespace deskview
