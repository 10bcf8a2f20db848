#include "mixer_output.hpp"

#include <gst/app/gstappsrc.h>
#include <gst/audio/gstaudiobasesink.h>
#include <gst/gst.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "../../../core/log.hpp"
#include "../gstreamer/gst_ptr.hpp"

namespace deskview {

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kLogSource = "mixer";
constexpr int kChannels = 2;
constexpr std::size_t kBytesPerFrame = kChannels * sizeof(float);
// Only catches a sink that never gets there; starting takes milliseconds.
constexpr GstClockTime kStateTimeout = 5 * GST_SECOND;
// How far ahead of what is heard, at the moment the server gets its block, a rewind puts a
// joining voice. The server mixes into the device's buffer about 20 ms ahead with the buffering
// we ask for, so it rewinds that buffer for the rest, as it does for any stream writing there;
// less lead would make it rewind further and lose more of the start on a sink that cannot.
constexpr std::uint64_t kRewindLeadFrames = kMixRate * 15 / 1000;
// How long before the server is due to ask for more the streaming thread hands the sink the
// block that fills the request's first part: the server never waits for it.
constexpr std::chrono::microseconds kHandOverMargin{5000};

// "element: message (debug details)" of an error message.
std::string error_text(GstMessage* message) {
    GError* raw_error = nullptr;
    gchar* raw_debug = nullptr;
    gst_message_parse_error(message, &raw_error, &raw_debug);
    const GErrorPtr error(raw_error);
    const GCharPtr debug(raw_debug);
    std::string text = GST_MESSAGE_SRC_NAME(message) ? GST_MESSAGE_SRC_NAME(message) : "?";
    text += ": ";
    text += error ? error->message : "unknown error";
    if (debug) text += std::string(" (") + debug.get() + ")";
    return text;
}

bool gstreamer_ready(std::string& why) {
    GError* raw = nullptr;
    const bool ready = gst_init_check(nullptr, nullptr, &raw) != FALSE;
    const GErrorPtr error(raw);
    if (!ready) why = error ? error->message : "GStreamer failed to initialise";
    return ready;
}

long long to_ms(std::chrono::microseconds time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time).count();
}

// The element that really plays: the sink itself, or the one an autoaudiosink chose.
GstElementPtr actual_sink(GstElement* sink) {
    if (!GST_IS_BIN(sink)) return GstElementPtr::ref(sink);
    GstIterator* children = gst_bin_iterate_sinks(GST_BIN(sink));
    GValue item = G_VALUE_INIT;
    GstElementPtr found;
    if (gst_iterator_next(children, &item) == GST_ITERATOR_OK) {
        found = GstElementPtr::ref(GST_ELEMENT(g_value_get_object(&item)));
        g_value_unset(&item);
    }
    gst_iterator_free(children);
    return found ? found : GstElementPtr::ref(sink);
}

}  // namespace

std::vector<std::string> default_mixer_sinks() {
    return {"pulsesink", "autoaudiosink", "fakesink"};
}

// One built pipeline on one sink. Gone means stopped: the destructor takes it to NULL.
class MixerOutput::Pipeline {
  public:
    // Called on whichever thread the error came from; at most once per pipeline.
    using ErrorReport = std::function<void(const std::string&)>;
    // Called on the streaming thread, at most once per pipeline: the mix has become audible
    // behind a queue of nothing but silence, and waits, unrendered, for a pipeline of its own.
    using SilenceReport = std::function<void()>;

    // What the pipelines of one output share with it.
    struct Shared {
        LoopMix& mix;
        const OutputBuffering& buffering;
        std::atomic<std::uint64_t>& mixed;
        std::atomic<std::uint64_t>& rewinds;
        std::mutex& pace_mutex;
        std::condition_variable& pace_wake;
    };

    static Result<std::unique_ptr<Pipeline>> make(const std::string& sink_factory,
                                                  const Shared& shared, ErrorReport on_error,
                                                  SilenceReport on_sound_behind_silence) {
        std::unique_ptr<Pipeline> built(new Pipeline(shared, std::move(on_sound_behind_silence)));
        if (auto made = built->assemble(sink_factory, std::move(on_error)); !made)
            return made.error();
        return built;
    }

    ~Pipeline() {
        {
            const std::lock_guard lock(shared_.pace_mutex);
            stopping_ = true;
        }
        shared_.pace_wake.notify_all();
        if (watch_) watch_->running = false;
        if (pipeline_) gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
        if (pool_) gst_buffer_pool_set_active(pool_.get(), FALSE);
    }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // Takes the pipeline to state and waits until it is there; the error of a sink that
    // refuses (no server, a refused buffering, a device that is gone).
    Result<void> go_to(GstState state) {
        GstStateChangeReturn change = gst_element_set_state(pipeline_.get(), state);
        if (change != GST_STATE_CHANGE_FAILURE)
            change = gst_element_get_state(pipeline_.get(), nullptr, nullptr, kStateTimeout);
        if (const GstMessagePtr failed{gst_bus_pop_filtered(bus_.get(), GST_MESSAGE_ERROR)}) {
            return make_error(error_text(failed.get()));
        }
        if (change == GST_STATE_CHANGE_FAILURE)
            return make_error(std::string("cannot reach ") + gst_element_state_get_name(state));
        if (change == GST_STATE_CHANGE_ASYNC)
            return make_error(std::string("timed out going to ") +
                              gst_element_state_get_name(state));
        return {};
    }

    // From now on an error is the pipeline failing while it plays: it goes to the report.
    void report_errors() { watch_->running = true; }

    // Once playing on a sink with a ring buffer: the streaming thread keeps that buffer full
    // from then on by the clock, waiting in the mix's own time where a voice that becomes
    // audible wakes it, instead of inside the sink; and it can go back over what the sink holds
    // unplayed.
    void pace_by_the_sink() {
        GstElementPtr actual = actual_sink(sink_.get());
        if (!GST_IS_AUDIO_BASE_SINK(actual.get())) return;
        GstAudioRingBuffer* ring = GST_AUDIO_BASE_SINK(actual.get())->ringbuffer;
        const GstAudioRingBufferSpec* spec = ring ? &ring->spec : nullptr;
        if (!spec || spec->info.bpf <= 0) return;
        const auto frames = static_cast<std::uint64_t>(spec->segsize) * spec->segtotal /
                            static_cast<std::uint64_t>(spec->info.bpf);
        const std::lock_guard lock(shared_.pace_mutex);
        ring_frames_ = frames;
        segment_frames_ =
            static_cast<std::uint64_t>(spec->segsize) / static_cast<std::uint64_t>(spec->info.bpf);
    }

    // What the sink ended up with, for the log.
    std::string describe(const std::string& sink_factory) const {
        const OutputBuffering& asked = buffering_;
        std::string text = sink_factory;
        GstElementPtr actual = actual_sink(sink_.get());
        if (actual.get() != sink_.get())
            text += std::string(" (playing through ") + G_OBJECT_TYPE_NAME(actual.get()) + ")";
        if (GST_IS_AUDIO_BASE_SINK(actual.get())) {
            GstAudioRingBuffer* ring = GST_AUDIO_BASE_SINK(actual.get())->ringbuffer;
            const GstAudioRingBufferSpec* spec = ring ? &ring->spec : nullptr;
            if (spec && spec->info.bpf > 0 && spec->info.rate > 0) {
                const long long bytes_per_ms =
                    static_cast<long long>(spec->info.bpf) * spec->info.rate / 1000;
                text += ", granted buffer " +
                        std::to_string(static_cast<long long>(spec->segsize) * spec->segtotal /
                                       bytes_per_ms) +
                        " ms in " + std::to_string(spec->segtotal) + " segments of " +
                        std::to_string(spec->segsize / bytes_per_ms) + " ms";
            }
            text += " (asked " + std::to_string(to_ms(asked.buffer_time)) + " / " +
                    std::to_string(to_ms(asked.latency_time)) + " ms)";
        } else {
            text += ", no sound device: keeping time only";
        }
        text += ", blocks of " + std::to_string(asked.block_frames) + " frames";
        return text;
    }

  private:
    // What the bus's sync handler needs; the bus owns it, as a message may be posted until
    // the bus goes.
    struct ErrorWatch {
        ErrorReport report;
        std::atomic<bool> running{false};
    };

    explicit Pipeline(const Shared& shared, SilenceReport on_sound_behind_silence)
        : shared_(shared),
          mix_(shared.mix),
          buffering_(shared.buffering),
          on_sound_behind_silence_(std::move(on_sound_behind_silence)),
          // The most the sink and appsrc can hold ahead of what is heard: the ring, one block
          // queued and the one being written.
          queue_frames_(static_cast<std::uint64_t>(buffering_.buffer_time.count()) * kMixRate /
                            1000000 +
                        2 * buffering_.block_frames),
          audible_starts_seen_(mix_.audible_starts()) {}

    Result<void> assemble(const std::string& sink_factory, ErrorReport on_error) {
        pipeline_ = GstElementPtr::ref_sink(gst_pipeline_new("mixer"));
        GstElement* source = gst_element_factory_make("appsrc", "mix");
        GstElement* convert = gst_element_factory_make("audioconvert", "convert");
        sink_ = GstElementPtr::ref_sink(gst_element_factory_make(sink_factory.c_str(), "sink"));
        if (!pipeline_ || !source || !convert || !sink_) {
            if (source) gst_object_unref(gst_object_ref_sink(source));
            if (convert) gst_object_unref(gst_object_ref_sink(convert));
            return make_error("cannot make the elements of an output on " + sink_factory);
        }
        gst_bin_add_many(GST_BIN(pipeline_.get()), source, convert, sink_.get(), nullptr);
        if (!gst_element_link_many(source, convert, sink_.get(), nullptr))
            return make_error("cannot link an output to " + sink_factory);

        const GstCapsPtr caps(gst_caps_new_simple(
            "audio/x-raw", "format", G_TYPE_STRING, "F32LE", "layout", G_TYPE_STRING, "interleaved",
            "rate", G_TYPE_INT, kMixRate, "channels", G_TYPE_INT, kChannels, nullptr));
        const std::size_t block_bytes = buffering_.block_frames * kBytesPerFrame;
        // One block queued at most: what is mixed ahead sits in the sink's buffer alone.
        g_object_set(source, "caps", caps.get(), "format", GST_FORMAT_TIME, "max-bytes",
                     static_cast<guint64>(block_bytes), nullptr);
        GstAppSrcCallbacks callbacks{};
        callbacks.need_data = &Pipeline::on_need_data;
        gst_app_src_set_callbacks(GST_APP_SRC(source), &callbacks, this, nullptr);

        if (GST_IS_AUDIO_BASE_SINK(sink_.get())) {
            set_buffering(sink_.get());
        } else if (GST_IS_BIN(sink_.get())) {
            // autoaudiosink makes its device sink when it starts: that one gets our buffering.
            g_signal_connect(sink_.get(), "element-added", G_CALLBACK(&Pipeline::on_element_added),
                             this);
        } else if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink_.get()), "sync")) {
            // A fake sink keeps the stream at the real rate, as a device would.
            g_object_set(sink_.get(), "sync", TRUE, nullptr);
        }

        pool_ = GObjectPtr<GstBufferPool>(gst_buffer_pool_new());
        GstStructure* config = gst_buffer_pool_get_config(pool_.get());
        gst_buffer_pool_config_set_params(config, caps.get(), static_cast<guint>(block_bytes), 2,
                                          0);
        if (!gst_buffer_pool_set_config(pool_.get(), config) ||
            !gst_buffer_pool_set_active(pool_.get(), TRUE)) {
            return make_error("cannot make the output's buffers");
        }

        bus_ = GstBusPtr(gst_element_get_bus(pipeline_.get()));
        watch_ = new ErrorWatch{std::move(on_error)};
        gst_bus_set_sync_handler(bus_.get(), &Pipeline::on_bus_message, watch_,
                                 [](gpointer watch) { delete static_cast<ErrorWatch*>(watch); });
        return {};
    }

    void set_buffering(GstElement* sink) const {
        g_object_set(sink, "buffer-time", static_cast<gint64>(buffering_.buffer_time.count()),
                     "latency-time", static_cast<gint64>(buffering_.latency_time.count()), nullptr);
    }

    static void on_element_added(GstBin*, GstElement* element, gpointer self) {
        if (GST_IS_AUDIO_BASE_SINK(element)) static_cast<Pipeline*>(self)->set_buffering(element);
    }

    // Streaming thread: mixes the next block. A voice that starts after a stretch of silence
    // longer than the queue would wait behind nothing worth hearing: the block stays unmixed
    // and the output is asked for a pipeline with an empty queue instead.
    static void on_need_data(GstAppSrc* source, guint, gpointer data) {
        auto* self = static_cast<Pipeline*>(data);
        self->note_when_the_sink_took_the_last_block();
        if (self->waiting_for_fresh_queue_) return;
        if (!self->wait_for_room()) return;
        if (self->silent_frames_ >= self->queue_frames_ && self->mix_.audible()) {
            self->waiting_for_fresh_queue_ = true;
            self->on_sound_behind_silence_();
            return;
        }
        bool rewound = false;
        if (const std::uint64_t starts = self->mix_.audible_starts();
            starts != self->audible_starts_seen_) {
            self->audible_starts_seen_ = starts;
            rewound = self->rewind_to_what_is_heard();
        }
        GstBuffer* buffer = nullptr;
        if (gst_buffer_pool_acquire_buffer(self->pool_.get(), &buffer, nullptr) != GST_FLOW_OK)
            return;  // the pool is going away with the pipeline
        const std::size_t frames = self->buffering_.block_frames;
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
            const auto* mixed = reinterpret_cast<float*>(map.data);
            self->mix_.render(reinterpret_cast<float*>(map.data), frames);
            // Silent voices are skipped, so a block with nothing to hear is exactly zero.
            const bool silent =
                std::all_of(mixed, mixed + frames * kChannels, [](float x) { return x == 0.0F; });
            self->silent_frames_ = silent ? self->silent_frames_ + frames : 0;
            gst_buffer_unmap(buffer, &map);
        }
        const std::uint64_t first = self->frames_;
        GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(first, GST_SECOND, kMixRate);
        GST_BUFFER_DURATION(buffer) =
            gst_util_uint64_scale(first + frames, GST_SECOND, kMixRate) - GST_BUFFER_PTS(buffer);
        GST_BUFFER_OFFSET(buffer) = first;
        // The sink places a buffer marked so by its time, not after the one before.
        if (rewound) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
        self->frames_ = first + frames;
        self->shared_.mixed += frames;
        gst_app_src_push_buffer(source, buffer);
        self->handed_over_at_ = Clock::now();
    }

    // Streaming thread, as the next block is asked for: the block before has just gone into
    // the sink. When the sink had to wait for room to take it (about the hand-over margin when
    // it came in time, next to nothing when it did not have to wait), the server has just asked
    // for a segment. The blocks of a request are spread over its period: the first fills its
    // first part as the server asks, the rest follow one by one, so part of a segment is free
    // for a block mixed in between, which goes to the server at once. The server holds as much
    // just before each of these hand-overs as it does before it asks. A block the sink took at
    // once where it should have waited means the output fell behind: it hands over at once
    // until the sink waits again.
    void note_when_the_sink_took_the_last_block() {
        if (!handed_over_at_) return;
        const Clock::time_point now = Clock::now();
        const bool waited = now - *handed_over_at_ >= kHandOverMargin / 4;
        handed_over_at_.reset();
        const std::lock_guard lock(shared_.pace_mutex);
        if (waited) {
            asked_at_ = now;
            blocks_for_request_ = 1;
        } else if (asked_at_ && ++blocks_for_request_ > blocks_per_request()) {
            asked_at_.reset();
        }
    }

    // Under shared_.pace_mutex: the blocks of one request, and its length.
    std::uint64_t blocks_per_request() const {
        return std::max<std::uint64_t>(1, segment_frames_ / buffering_.block_frames);
    }
    std::chrono::microseconds request_time() const {
        return std::chrono::microseconds(
            static_cast<std::int64_t>(segment_frames_ * 1000000 / kMixRate));
    }
    // Under shared_.pace_mutex: when the next block goes to the sink; none for at once.
    std::optional<Clock::time_point> next_hand_over() const {
        if (ring_frames_ == 0 || !asked_at_) return std::nullopt;
        if (blocks_for_request_ < blocks_per_request())
            return *asked_at_ + request_time() * blocks_for_request_ / blocks_per_request();
        return *asked_at_ + request_time() - kHandOverMargin;
    }
    // Under shared_.pace_mutex: when the server takes a block handed over now.
    Clock::time_point taken_at(Clock::time_point now) const {
        if (ring_frames_ == 0 || !asked_at_ || blocks_for_request_ < blocks_per_request())
            return now;
        return std::max(now, *asked_at_ + request_time());
    }

    // The frames the sink has played since the pipeline started, by its clock; none before it
    // plays.
    std::optional<std::uint64_t> frames_heard() const {
        GstClock* clock = gst_element_get_clock(pipeline_.get());
        if (clock == nullptr) return std::nullopt;
        const GstClockTime now = gst_clock_get_time(clock);
        gst_object_unref(clock);
        const GstClockTime base = gst_element_get_base_time(pipeline_.get());
        if (!GST_CLOCK_TIME_IS_VALID(now) || now < base) return 0;
        return gst_util_uint64_scale(now - base, kMixRate, GST_SECOND);
    }

    // Streaming thread: waits until the next block is due at the sink, a voice becomes
    // audible, or the pipeline goes (false). The wait happens here, where a new voice can wake
    // it, rather than inside the sink, where the block would already be mixed. Paced by when
    // the sink took blocks, not by the sink's clock: through PipeWire's server that clock
    // wanders by a block or more.
    bool wait_for_room() {
        std::unique_lock lock(shared_.pace_mutex);
        if (const std::optional<Clock::time_point> due = next_hand_over()) {
            shared_.pace_wake.wait_until(lock, *due, [&] {
                return stopping_ || mix_.audible_starts() != audible_starts_seen_;
            });
        }
        return !stopping_;
    }

    // Streaming thread: moves the mix and the next timestamp back to a little ahead of what the
    // sink plays now, so the next block replaces what it holds unplayed (the sound server
    // overwrites it in place); true when it did.
    bool rewind_to_what_is_heard() {
        {
            const std::lock_guard lock(shared_.pace_mutex);
            if (ring_frames_ == 0) return false;
        }
        const std::optional<std::uint64_t> heard = frames_heard();
        if (!heard) return false;
        // The block mixed now reaches the server when the sink takes it.
        std::uint64_t until_taken = 0;
        {
            const std::lock_guard lock(shared_.pace_mutex);
            const Clock::time_point now = Clock::now();
            const auto wait =
                std::chrono::duration_cast<std::chrono::microseconds>(taken_at(now) - now);
            until_taken = static_cast<std::uint64_t>(wait.count()) * kMixRate / 1000000;
        }
        const std::uint64_t from = *heard + until_taken + kRewindLeadFrames;
        if (frames_ <= from) return false;
        const std::size_t back = mix_.rewind(static_cast<std::size_t>(frames_ - from));
        if (back == 0) return false;
        frames_ -= back;
        ++shared_.rewinds;
        return true;
    }

    // The thread that posted: while starting, messages wait on the bus for go_to; once playing,
    // an error is reported (once) and nothing is kept.
    static GstBusSyncReply on_bus_message(GstBus*, GstMessage* message, gpointer data) {
        auto* watch = static_cast<ErrorWatch*>(data);
        if (!watch->running) return GST_BUS_PASS;
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR && watch->running.exchange(false))
            watch->report(error_text(message));
        return GST_BUS_DROP;
    }

    const Shared shared_;
    LoopMix& mix_;
    OutputBuffering buffering_;
    SilenceReport on_sound_behind_silence_;
    std::uint64_t queue_frames_;
    // Under shared_.pace_mutex: the pipeline is going; the frames of the sink's ring buffer and
    // of one of its segments (what the server asks for at a time), 0 while it does not pace;
    // when the server last asked, none while the output catches up, and the blocks handed over
    // for that request.
    bool stopping_ = false;
    std::uint64_t ring_frames_ = 0;
    std::uint64_t segment_frames_ = 0;
    std::optional<Clock::time_point> asked_at_;
    std::uint64_t blocks_for_request_ = 0;
    GstElementPtr pipeline_;
    GstElementPtr sink_;
    GObjectPtr<GstBufferPool> pool_;
    GstBusPtr bus_;
    ErrorWatch* watch_ = nullptr;  // owned by bus_
    std::uint64_t frames_ = 0;     // streaming thread: frames pushed, the next timestamp
    // Streaming thread: when the last block was handed to the sink, until it asks for the next.
    std::optional<Clock::time_point> handed_over_at_;
    // Streaming thread: the zero frames pushed since the last sound (a new pipeline has nothing
    // queued to wait behind), and whether the mix waits for a fresh pipeline.
    std::uint64_t silent_frames_ = 0;
    bool waiting_for_fresh_queue_ = false;
    std::uint64_t audible_starts_seen_;  // streaming thread: the mix's count it has acted on
};

MixerOutput::MixerOutput(std::shared_ptr<LoopMix> mix, OutputBuffering buffering,
                         std::vector<std::string> sinks)
    : mix_(std::move(mix)),
      buffering_(buffering),
      sinks_(std::move(sinks)),
      thread_([this] { run(); }) {
    mix_->on_audible_start([this] {
        { const std::lock_guard lock(pace_mutex_); }
        pace_wake_.notify_all();
    });
}

MixerOutput::~MixerOutput() {
    mix_->on_audible_start(nullptr);
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void MixerOutput::resume() {
    ask(Ask::Resume);
}

void MixerOutput::suspend() {
    ask(Ask::Suspend);
}

void MixerOutput::close() {
    ask(Ask::Close);
}

void MixerOutput::ask(Ask what) {
    {
        const std::lock_guard lock(mutex_);
        asked_ = what;
        ++asks_;
    }
    wake_.notify_one();
}

bool MixerOutput::wait_until_done(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    const std::uint64_t asked = asks_;
    return done_.wait_for(lock, timeout, [&] { return done_asks_ >= asked; });
}

std::string MixerOutput::sink() const {
    const std::lock_guard lock(mutex_);
    return sink_name_;
}

void MixerOutput::set_sink_name(std::string name) {
    const std::lock_guard lock(mutex_);
    sink_name_ = std::move(name);
}

void MixerOutput::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] {
            return quit_ || asked_ != Ask::None || !failure_.empty() || fresh_queue_for_ != 0;
        });
        if (quit_) break;
        // Asks that piled up while a server kept us waiting: only the latest still matters.
        const Ask asked = std::exchange(asked_, Ask::None);
        const std::string failure = std::exchange(failure_, {});
        const std::uint64_t failed = std::exchange(failed_pipeline_, 0);
        const std::uint64_t fresh_for = std::exchange(fresh_queue_for_, 0);
        const std::uint64_t asks = asks_;
        lock.unlock();
        if (!failure.empty() && pipeline_ && failed == pipeline_serial_) {
            log(LogLevel::Warn, kLogSource,
                sink() + " failed: " + failure + "; trying the next sink");
            replace_failed_sink();
        } else if (fresh_for != 0 && pipeline_ && fresh_for == pipeline_serial_ &&
                   (asked == Ask::None || asked == Ask::Resume)) {
            restart_on_same_sink();
        }
        switch (asked) {
            case Ask::Resume:
                do_resume();
                break;
            case Ask::Suspend:
                do_suspend();
                break;
            case Ask::Close:
                do_close();
                break;
            case Ask::None:
                break;
        }
        lock.lock();
        done_asks_ = asks;
        done_.notify_all();
    }
    lock.unlock();
    do_close();
}

void MixerOutput::do_resume() {
    if (state_ == State::Playing && sink_index_ == 0) return;
    // No output yet, or a fallback: the preferred sink may be there by now.
    pipeline_.reset();
    if (auto started = start_from(0); !started)
        log(LogLevel::Error, kLogSource, started.error().message);
}

// Torn down rather than paused: a corked stream still costs the sound server, a new pipeline
// is playing again within a few milliseconds, and nothing stale is left to play at resume.
void MixerOutput::do_suspend() {
    if (state_ == State::Closed) return;
    pipeline_.reset();
    set_sink_name({});
    state_ = State::Suspended;
}

void MixerOutput::do_close() {
    pipeline_.reset();
    set_sink_name({});
    state_ = State::Closed;
}

Result<void> MixerOutput::start_from(std::size_t first) {
    std::string why;
    if (!gstreamer_ready(why)) {
        do_close();
        return make_error("no audio output: " + why);
    }
    for (std::size_t index = first; index < sinks_.size(); ++index) {
        const std::string& name = sinks_[index];
        const std::uint64_t serial = ++pipelines_made_;
        auto made = Pipeline::make(
            name, {*mix_, buffering_, frames_mixed_, rewinds_, pace_mutex_, pace_wake_},
            [this, serial](const std::string& message) {
                {
                    const std::lock_guard lock(mutex_);
                    failure_ = message.empty() ? "?" : message;
                    failed_pipeline_ = serial;
                }
                wake_.notify_one();
            },
            [this, serial] {
                {
                    const std::lock_guard lock(mutex_);
                    fresh_queue_for_ = serial;
                }
                wake_.notify_one();
            });
        if (!made) {
            log(LogLevel::Warn, kLogSource, made.error().message);
            continue;
        }
        std::unique_ptr<Pipeline> pipeline = std::move(*made);
        if (auto started = pipeline->go_to(GST_STATE_PLAYING); !started) {
            log(LogLevel::Warn, kLogSource, name + " cannot play: " + started.error().message);
            continue;
        }
        const std::string report = "output on " + pipeline->describe(name);
        if (report != last_reported_) {
            log(LogLevel::Info, kLogSource, report);
            last_reported_ = report;
        }
        pipeline->report_errors();
        pipeline->pace_by_the_sink();
        pipeline_ = std::move(pipeline);
        pipeline_serial_ = serial;
        sink_index_ = index;
        set_sink_name(name);
        state_ = State::Playing;
        return {};
    }
    do_close();
    last_reported_.clear();
    return make_error("no audio output could start");
}

void MixerOutput::restart_on_same_sink() {
    pipeline_.reset();
    ++fresh_queues_;
    if (auto restarted = start_from(sink_index_); !restarted)
        log(LogLevel::Error, kLogSource, restarted.error().message);
}

void MixerOutput::replace_failed_sink() {
    const std::size_t next = sink_index_ + 1;
    pipeline_.reset();
    if (auto replaced = start_from(next); !replaced)
        log(LogLevel::Error, kLogSource, replaced.error().message);
}

}  // namespace deskview
