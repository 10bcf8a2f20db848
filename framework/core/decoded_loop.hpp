// A loop decoded into memory, ready for the mixer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace deskview {

// Every loop is decoded at the rate the mixer plays at, so mixing never converts.
inline constexpr int kMixRate = 44100;

struct DecodedLoop {
    int channels = 0;                   // 1 or 2, as the file has them
    std::vector<std::int16_t> samples;  // interleaved, at kMixRate

    std::size_t frames() const {
        return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
    }
};

}  // namespace deskview
