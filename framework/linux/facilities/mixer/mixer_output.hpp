// The mixer's sound output: a GStreamer pipeline that pulls stereo float blocks from a LoopMix
// (appsrc -> audioconvert -> sink), with a chain of sinks to fall back on.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../../../core/loop_mix.hpp"
#include "../../../core/result.hpp"

namespace deskview {

struct OutputBuffering {
    std::chrono::microseconds buffer_time;   // the sink's ring buffer: how far ahead we mix
    std::chrono::microseconds latency_time;  // one segment of it
    std::size_t block_frames;                // frames mixed per appsrc buffer
};

// Chosen by measuring CPU (ours and the sound server's) and command-to-sound time with three
// loops playing; the figures are in bench/player/README.md.
inline constexpr OutputBuffering kMixerBuffering{std::chrono::milliseconds(100),
                                                 std::chrono::milliseconds(20), 882};

// The sinks tried in order: the sound server directly, whatever the system offers, then a
// sink that only keeps time, so the mix goes on (silently) without any sound device.
std::vector<std::string> default_mixer_sinks();

class MixerOutput {
  public:
    enum class State { Closed, Suspended, Playing };

    explicit MixerOutput(std::shared_ptr<LoopMix> mix, OutputBuffering buffering = kMixerBuffering,
                         std::vector<std::string> sinks = default_mixer_sinks());
    ~MixerOutput();
    MixerOutput(const MixerOutput&) = delete;
    MixerOutput& operator=(const MixerOutput&) = delete;

    // Builds the output if there is none and plays it; returns once it is playing. On a
    // fallback sink, the sinks before it are tried again first. Main thread.
    Result<void> resume();
    // Releases the output (pipeline to NULL, the server's stream closed), so a suspended mix
    // costs nothing; voices keep their places for the next resume. No output: nothing to do.
    // Main thread.
    void suspend();
    // Tears the output down; resume makes a new one. Main thread.
    void close();

    State state() const { return state_; }
    // The sink factory in use ("pulsesink", ...); empty without an output.
    const std::string& sink() const { return sink_name_; }
    // Frames handed to the pipeline since this object was made. Any thread.
    std::uint64_t frames_mixed() const { return frames_mixed_.load(); }

  private:
    class Pipeline;

    // Builds and plays a pipeline on sinks_[first] or the first one after it that plays.
    Result<void> start_from(std::size_t first);
    // A running sink reported an error: the next sink takes over.
    void on_pipeline_error(const std::string& message);

    std::shared_ptr<LoopMix> mix_;
    OutputBuffering buffering_;
    std::vector<std::string> sinks_;
    std::unique_ptr<Pipeline> pipeline_;
    std::size_t sink_index_ = 0;
    std::string sink_name_;
    std::string last_reported_;  // the output last logged, so a resume logs only news
    State state_ = State::Closed;
    std::atomic<std::uint64_t> frames_mixed_{0};
};

}  // namespace deskview
