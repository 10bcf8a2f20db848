// Decodes with the elements WebKitGTK's decodeAudioData uses (decodebin, audioconvert, and the
// resampler of audioresample), so a loop decoded here sounds as the web view's would; only
// the resampling differs, running around the loop so that its wrap stays seamless.
#include "loop_decoder.hpp"

#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "../gstreamer/audio_decode.hpp"
#include "loop_resampler.hpp"

namespace deskview {
namespace {

constexpr const char* kCancelled = "Decoding cancelled";

// Filled by the streaming thread; read only once the decode has ended.
struct DecodeOutput {
    std::optional<LoopResampler> resampler;  // made for the format of the first block
    int channels = 0;
    std::string failure;  // why a block was refused
};

// Each block is resampled and converted to 16 bits as it arrives: the float samples of the
// whole file are never held.
bool take_block(const AudioBlock& block, DecodeOutput& out) {
    if (block.first) {
        auto resampler = LoopResampler::create(block.channels, block.rate);
        if (!resampler) {
            out.failure = resampler.error().message;
            return false;
        }
        out.resampler.emplace(std::move(resampler).value());
        out.channels = block.channels;
    }
    out.resampler->add(block.samples);
    return true;
}

std::string error_text(const AudioDecodeError& error, const DecodeOutput& out) {
    using Kind = AudioDecodeError::Kind;
    switch (error.kind) {
        case Kind::Cancelled:
            return kCancelled;
        case Kind::Refused:
            return out.failure;
        case Kind::Setup:
        case Kind::Format:
            return error.message;
        case Kind::Stream:
            break;
    }
    if (error.missing_plugin) {
        return error.missing_decoder.empty() ? "Missing decoder"
                                             : "Missing decoder: " + error.missing_decoder;
    }
    if (error.no_audio_stream) return "The file has no audio stream";
    return error.message;
}

}  // namespace

Result<DecodedLoop> decode_loop(std::span<const std::uint8_t> encoded,
                                const std::stop_token& stop) {
    DecodeOutput out;
    const auto error = decode_audio(
        encoded, [&out](const AudioBlock& block) { return take_block(block, out); }, "loop_decoder",
        stop);
    if (error) return make_error(error_text(*error, out));
    if (stop.stop_requested()) return make_error(kCancelled);
    if (!out.resampler) return make_error("The file holds no audio");
    auto samples = std::move(*out.resampler).finish();
    if (!samples) return samples.error();
    DecodedLoop loop;
    loop.channels = out.channels;
    loop.samples = std::move(samples).value();
    return loop;
}

}  // namespace deskview
