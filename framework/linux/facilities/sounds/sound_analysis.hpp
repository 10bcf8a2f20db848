// Decodes a sound file once, off the main thread, to learn what an import keeps of it: its
// EBU R128 integrated loudness, its length and its loudest sample.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "../../../core/own_sounds.hpp"

namespace deskview {

struct ImportError {
    ImportFailure failure;
    std::string message;
};

struct SoundAnalysis {
    double loudness_lufs = 0;  // of the decoded channels (a file of more is mixed down to two)
    double duration_seconds = 0;
    double peak = 0;  // 0..1 of full scale
    std::optional<ImportError> error;
};

// Called from a streaming thread with 0..1 of the file decoded, at most every quarter second,
// and once with 1 at the end of a decode that succeeded.
using AnalysisProgress = std::function<void(double fraction)>;

// Blocks until the whole file is decoded. Audio longer than max_seconds is refused as soon as
// the decode passes it (or its container says so).
SoundAnalysis analyse_sound(const std::filesystem::path& file, double max_seconds,
                            const AnalysisProgress& progress = {},
                            const std::stop_token& stop = {});

}  // namespace deskview
