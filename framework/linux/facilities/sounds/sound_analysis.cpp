/*
 * Measures a sound file in one pass without keeping its decoded audio. decode_audio passes each
 * block to take_block, which feeds the libebur128 meter and adds to the frame count and the peak
 * in one shared Analysis. When take_block returns false it has left its reason in that Analysis,
 * and import_error hands this reason on once the decode has ended. Only after a decode without
 * error does analyse_sound turn the totals into loudness, length and peak.
 */
#include "sound_analysis.hpp"

#include <ebur128.h>
#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <utility>

#include "../gstreamer/audio_decode.hpp"

namespace deskview {
namespace {

// The integrated loudness of silence is minus infinity; what JSON can hold instead.
constexpr double kSilenceLufs = -70.0;
constexpr auto kProgressEvery = std::chrono::milliseconds(250);

struct EbuDeleter {
    // ebur128_destroy takes the address of the pointer and sets it to null; the by-value parameter
    // gives it a local one to clear.
    void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};
using EbuState = std::unique_ptr<ebur128_state, EbuDeleter>;

// Filled by the streaming thread; read once the decode has ended.
struct Analysis {
    double max_seconds = 0;
    // Borrowed from the caller of analyse_sound, which waits for the decode, so it outlives the
    // use.
    const AnalysisProgress* progress = nullptr;
    std::chrono::steady_clock::time_point last_progress{};
    EbuState ebu;
    int rate = 0;
    std::uint64_t frames = 0;
    float peak = 0;
    std::optional<ImportError> failure;  // why a block was refused
};

// Drops the fraction: 754.9 becomes 754, shown as "12 min 34 s".
std::string seconds_text(double seconds) {
    const auto whole = static_cast<long>(seconds);
    return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
}

// Measures a block and forgets it.
bool take_block(const AudioBlock& block, Analysis& out) {
    if (block.first) {
        out.rate = block.rate;
        out.ebu.reset(ebur128_init(static_cast<unsigned>(block.channels),
                                   static_cast<unsigned long>(block.rate), EBUR128_MODE_I));
        if (!out.ebu) {
            out.failure = ImportError{ImportFailure::Undecodable, "Cannot measure this audio"};
            return false;
        }
        // The container's length gets a second of slack, as it may be rounded. With a limit of
        // 600, a stated 600.8 passes here, and the count of decoded frames below decides.
        if (block.duration_ns > 0 &&
            static_cast<double>(block.duration_ns) / GST_SECOND > out.max_seconds + 1) {
            out.failure =
                ImportError{ImportFailure::TooLong,
                            "The sound is " +
                                seconds_text(static_cast<double>(block.duration_ns) / GST_SECOND) +
                                " long; at most " + seconds_text(out.max_seconds)};
            return false;
        }
    }
    // Samples are interleaved: 9600 samples in 2 channels are 4800 frames.
    const std::size_t frames = block.samples.size() / static_cast<std::size_t>(block.channels);
    ebur128_add_frames_float(out.ebu.get(), block.samples.data(), frames);
    for (const float sample : block.samples) out.peak = std::max(out.peak, std::fabs(sample));
    out.frames += frames;
    const double seconds = static_cast<double>(out.frames) / block.rate;
    if (seconds > out.max_seconds) {
        out.failure = ImportError{ImportFailure::TooLong,
                                  "The sound is longer than " + seconds_text(out.max_seconds)};
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    // Without a stated duration there is no fraction to report. The minimum keeps it at 1 when
    // more audio comes than was stated.
    if (out.progress && *out.progress && block.duration_ns > 0 &&
        now - out.last_progress >= kProgressEvery) {
        out.last_progress = now;
        (*out.progress)(
            std::min(1.0, seconds * GST_SECOND / static_cast<double>(block.duration_ns)));
    }
    return true;
}

ImportError import_error(const AudioDecodeError& error, Analysis& out) {
    using Kind = AudioDecodeError::Kind;
    switch (error.kind) {
        case Kind::Cancelled:
            return ImportError{ImportFailure::Io, "The import was cancelled"};
        case Kind::Refused:
            // Each path on which take_block returns false sets failure first, so there is a value
            // to move out.
            return std::move(*out.failure);
        case Kind::Setup:
        case Kind::Format:
            return ImportError{ImportFailure::Undecodable, error.message};
        case Kind::Stream:
            break;
    }
    if (error.no_audio_stream) {
        return ImportError{ImportFailure::NoAudio, "The file has no audio stream"};
    }
    if (error.missing_plugin) {
        return ImportError{ImportFailure::Undecodable,
                           "No decoder for this file's audio is installed"};
    }
    return ImportError{ImportFailure::Undecodable,
                       "Not a sound file this computer can play (" + error.message + ")"};
}

}  // namespace

SoundAnalysis analyse_sound(const std::filesystem::path& file, double max_seconds,
                            const AnalysisProgress& progress, const std::stop_token& stop) {
    Analysis out;
    out.max_seconds = max_seconds;
    out.progress = &progress;
    SoundAnalysis result;
    const auto error = decode_audio(
        file, [&out](const AudioBlock& block) { return take_block(block, out); }, "sounds", stop);
    if (error) {
        result.error = import_error(*error, out);
        return result;
    }
    // Also guards the division by rate below, which stays 0 if no block came.
    if (out.frames == 0 || !out.ebu) {
        result.error = ImportError{ImportFailure::NoAudio, "The file decodes to no audio"};
        return result;
    }
    double loudness = 0;
    if (ebur128_loudness_global(out.ebu.get(), &loudness) != EBUR128_SUCCESS ||
        !std::isfinite(loudness))
        loudness = kSilenceLufs;
    // Very quiet sounds share the floor of silence: -83 becomes -70.
    result.loudness_lufs = std::max(loudness, kSilenceLufs);
    result.duration_seconds = static_cast<double>(out.frames) / out.rate;
    result.peak = out.peak;
    if (progress) progress(1.0);
    return result;
}

}  // namespace deskview
