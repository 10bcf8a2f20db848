// Decodes a sound file with GStreamer (decodebin, then audioconvert to interleaved floats) and
// hands its samples to the caller block by block as they decode, keeping none of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <variant>

namespace deskview {

// A file on disk, or one already in memory (read in place: the bytes outlive the decode).
using AudioInput = std::variant<std::filesystem::path, std::span<const std::uint8_t>>;

struct AudioBlock {
    int channels = 0;  // 1 or 2: a file of more channels is mixed down to two
    int rate = 0;
    std::int64_t duration_ns = -1;   // of the whole stream, as its container tells; -1 unknown
    bool first = false;              // the stream's first block
    std::span<const float> samples;  // interleaved; valid during the call only
};

// Called on a streaming thread for every decoded block, in order. Returning false stops the
// decode with AudioDecodeError::Kind::Refused; the caller keeps its own reason.
using AudioBlockSink = std::function<bool(const AudioBlock& block)>;

struct AudioDecodeError {
    enum class Kind {
        Setup,      // the pipeline could not be built or started; message says why
        Cancelled,  // a stop was requested
        Refused,    // the block sink returned false
        Format,     // the decoded audio is unreadable or changes its format; message says how
        Stream,     // the stream failed to decode; message is GStreamer's reason
    };
    Kind kind = Kind::Stream;
    std::string message;
    bool no_audio_stream = false;  // Stream: the file has streams, none of them audio
    bool missing_plugin = false;   // Stream: decodebin found no decoder for a stream
    std::string missing_decoder;   // Stream: that decoder's name, when decodebin gave one
};

// Blocks until the end of the stream, an error or a stop. GStreamer's debug detail of an error
// goes to the log under log_tag. Any thread; decodes may run side by side.
std::optional<AudioDecodeError> decode_audio(const AudioInput& input, const AudioBlockSink& sink,
                                             const char* log_tag, const std::stop_token& stop = {});

}  // namespace deskview
