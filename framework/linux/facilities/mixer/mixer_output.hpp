// The mixer's sound output: a GStreamer pipeline that pulls stereo float blocks from a LoopMix
// (appsrc -> audioconvert -> sink), with a chain of sinks to fall back on.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
inline constexpr OutputBuffering kMixerBuffering{std::chrono::milliseconds(160),
                                                 std::chrono::milliseconds(40), 882};

// The sinks tried in order: the sound server directly, whatever the system offers, then a
// sink that only keeps time, so the mix goes on (silently) without any sound device.
std::vector<std::string> default_mixer_sinks();

// Every state change runs on a thread of the output's own, in the order asked: starting a sink
// means talking to the sound server, and a server that hangs must not hang the caller's
// windows. Each ask returns at once; what the thread reached is read through state() and sink().
class MixerOutput {
  public:
    enum class State { Closed, Suspended, Playing };

    explicit MixerOutput(std::shared_ptr<LoopMix> mix, OutputBuffering buffering = kMixerBuffering,
                         std::vector<std::string> sinks = default_mixer_sinks());
    // Tears the output down and waits for its thread.
    ~MixerOutput();
    MixerOutput(const MixerOutput&) = delete;
    MixerOutput& operator=(const MixerOutput&) = delete;

    // Asks for the output to play: built if there is none; on a fallback sink, the sinks before
    // it are tried again first. When no sink plays, the output ends Closed and says so in the
    // log.
    void resume();
    // Asks for the output to be released (pipeline to NULL, the server's stream closed), so a
    // suspended mix costs nothing; voices keep their places for the next resume. No output:
    // nothing to do.
    void suspend();
    // Asks for the output to be torn down; resume makes a new one.
    void close();

    // Waits until everything asked before the call is done; false when timeout ran out first.
    // Blocks the caller: for tests.
    bool wait_until_done(std::chrono::milliseconds timeout);

    // What the output's thread reached. Any thread.
    State state() const { return state_.load(); }
    // The sink factory in use ("pulsesink", ...); empty without an output. Any thread.
    std::string sink() const;
    // Frames handed to the pipeline since this object was made. Any thread.
    std::uint64_t frames_mixed() const { return frames_mixed_.load(); }
    // Times a pipeline full of silence was replaced so that sound starting in it was heard at
    // once instead of behind the queue. Any thread.
    std::uint64_t fresh_queues() const { return fresh_queues_.load(); }
    // Times the output went back over audio it had written but the sink had not played yet, so
    // that a voice joining sound already heard was mixed into it at once. Any thread.
    std::uint64_t rewinds() const { return rewinds_.load(); }

  private:
    class Pipeline;
    enum class Ask { None, Resume, Suspend, Close };

    void ask(Ask what);
    // The output's thread: does the asks, the latest one winning over those still waiting.
    void run();
    void do_resume();
    void do_suspend();
    void do_close();
    // Builds and plays a pipeline on sinks_[first] or the first one after it that plays.
    Result<void> start_from(std::size_t first);
    // The running pipeline reported an error: the next sink takes over.
    void replace_failed_sink();
    // The running pipeline holds only silence and the mix has sound to play: a new pipeline on
    // the same sink plays it without waiting behind the queue.
    void restart_on_same_sink();
    void set_sink_name(std::string name);

    std::shared_ptr<LoopMix> mix_;
    OutputBuffering buffering_;
    std::vector<std::string> sinks_;
    std::atomic<State> state_{State::Closed};
    std::atomic<std::uint64_t> frames_mixed_{0};
    std::atomic<std::uint64_t> fresh_queues_{0};
    std::atomic<std::uint64_t> rewinds_{0};

    // Wakes a pipeline's streaming thread from waiting for room in the sink: a voice became
    // audible, or the pipeline is going.
    std::mutex pace_mutex_;
    std::condition_variable pace_wake_;

    // Shared between the asking side, the pipeline's threads and the output's thread.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    Ask asked_ = Ask::None;
    std::string failure_;                // a running pipeline's error, not yet handled
    std::uint64_t failed_pipeline_ = 0;  // the serial of the pipeline it came from
    std::uint64_t fresh_queue_for_ = 0;  // the serial of a pipeline whose sound waits
    std::uint64_t asks_ = 0;             // asks made
    std::uint64_t done_asks_ = 0;        // asks the thread has finished
    bool quit_ = false;
    std::string sink_name_;

    // The output's thread only.
    std::unique_ptr<Pipeline> pipeline_;
    std::uint64_t pipeline_serial_ = 0;  // of pipeline_
    std::uint64_t pipelines_made_ = 0;
    std::size_t sink_index_ = 0;
    std::string last_reported_;  // the output last logged, so a resume logs only news
    std::thread thread_;         // last: starts once everything above exists
};

}  // namespace deskview
