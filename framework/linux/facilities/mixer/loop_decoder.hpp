// Decodes an encoded sound file (M4A/AAC and whatever else GStreamer can read) into memory.
#pragma once

#include <cstdint>
#include <span>
#include <stop_token>

#include "../../../core/decoded_loop.hpp"
#include "../../../core/result.hpp"

namespace deskview {

// Decodes the whole file to 16-bit samples at kMixRate, keeping its channel count (a file with
// more than two channels is mixed down to two). Blocks until done: call it off the main thread.
// Any thread; calls may run side by side. A stop requested on stop ends the decode early with
// an error, its samples freed.
Result<DecodedLoop> decode_loop(std::span<const std::uint8_t> encoded,
                                const std::stop_token& stop = {});

}  // namespace deskview
