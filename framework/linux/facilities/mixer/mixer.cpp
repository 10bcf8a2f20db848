// The ambient mixer facility: mixer|... operations over one LoopMix and its audio output.
// Every operation runs on the main thread, in the order the page sent them; decoding runs on
// the blocking pool and the output's state changes on the output's own thread.
#include <gio/gio.h>
#include <glib.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "../../../core/log.hpp"
#include "../../../core/loop_mix.hpp"
#include "../../../core/loop_shaping.hpp"
#include "app.hpp"
#include "file_pages.hpp"
#include "loop_decoder.hpp"
#include "mixer_facility.hpp"
#include "mixer_output.hpp"
#include "signal_connection.hpp"
#include "slice_allocator.hpp"
#include "sounds_facility.hpp"

namespace deskview {

namespace {

constexpr const char* kLogSource = "mixer";
constexpr int kLongestFade = 600;  // seconds
// A sound of the user's own: "own:<id>", looked up in their list.
constexpr std::string_view kOwnPrefix = "own:";

// The bytes of a sound file to decode: an asset of the app, or the mapped copy of an own
// sound, which the mixer also gives its gain and a crossfade at the wrap.
struct Encoded {
    std::span<const std::uint8_t> bytes;
    std::shared_ptr<GMappedFile> mapped;  // keeps an own sound's bytes mapped
    std::optional<double> own_gain_db;
};

// An own sound's loop: crossfaded at the wrap, at its gain, its peak under the ceiling.
void shape_own_loop(DecodedLoop& loop, double gain_db) {
    crossfade_wrap(loop, wrap_crossfade_frames(loop.frames()));
    apply_gain_db(loop, own_loop_gain_db(loop, gain_db));
}

bool valid_sound_id(const std::string& id) {
    static const std::regex pattern("^[a-z0-9-]{1,40}$");
    return std::regex_match(id, pattern);
}

// Gains are clamped before they become floats: a page may send any double.
float gain_of(const Invocation& call) {
    return static_cast<float>(std::clamp(call.args["gain"].get<double>(), 0.0, 1.0));
}

Json figures_json(const DecodedLoop& loop) {
    return Json{{"frames", loop.frames()}, {"channels", loop.channels}, {"sampleRate", kMixRate}};
}

// Hands the pages of freed samples back to the system. glibc keeps a freed block below its
// mmap threshold (which rises, up to 32 MB, with each large block freed) in the arena it came
// from, and a loop decoded on a pool thread lives in that thread's arena: without this, much of
// the memory of unloaded loops stays resident.
void release_freed_memory() {
    malloc_trim(0);
}

// Sends every block of a loop's size to mmap, so that freeing it hands its pages straight back.
// glibc otherwise raises its mmap threshold to the size of each large block freed (up to
// 32 MB) and its trim threshold with it; from then on samples come from the arenas, and the
// free space at the top of a pool thread's arena stays mapped until it passes twice that.
// Fixing the threshold keeps both at their defaults for everything smaller.
void map_loop_sized_blocks() {
    constexpr int kThreshold = 1 << 20;
    mallopt(M_MMAP_THRESHOLD, kThreshold);
}

// Removes a GLib source when it goes.
class TimeoutSource {
  public:
    TimeoutSource() = default;
    explicit TimeoutSource(guint id) : id_(id) {}
    ~TimeoutSource() { reset(); }
    TimeoutSource(const TimeoutSource&) = delete;
    TimeoutSource& operator=(const TimeoutSource&) = delete;
    TimeoutSource& operator=(TimeoutSource&& other) noexcept {
        reset();
        id_ = std::exchange(other.id_, 0);
        return *this;
    }
    explicit operator bool() const { return id_ != 0; }
    void reset() {
        if (id_ != 0) g_source_remove(std::exchange(id_, 0));
    }
    // The source ended itself (its callback returned G_SOURCE_REMOVE): nothing to remove.
    void forget() { id_ = 0; }

  private:
    guint id_ = 0;
};

// The mixer's state, owned by the app's state registry. Main thread only.
//
// The output plays only while something can be heard: the first audible voice starts it, and
// once every voice has been silent for idle_after it is released, so silence costs nothing.
//
// Loops are held per sound file: ids loading or loaded from the same file share one decode and
// one copy of its samples, and a decode nobody waits for any more is stopped. At most
// loops_held files are held (decoded, decoding or released) at once.
//
// A file none of whose ids could be heard for release_after, or any such file when the system
// warns of low memory, is released: its samples are freed and its ids parked, still loaded for
// the page. A parked id remembers what the page did to its voice; once that makes it audible
// the file is decoded again, and the voices start, with their replies, when the samples are
// back: a play never starts on a loop that is not there.
class Mixer : public std::enable_shared_from_this<Mixer> {
  public:
    Mixer(App& app, LoopDecoder decode, std::size_t loops_held,
          std::chrono::milliseconds idle_after, std::chrono::milliseconds release_after)
        : app_(app),
          decode_(std::move(decode)),
          loops_held_(loops_held),
          idle_after_(idle_after),
          release_after_(release_after),
          mix_(std::make_shared<LoopMix>()),
          output_(std::make_shared<MixerOutput>(mix_)) {
        if (GMemoryMonitor* monitor = g_memory_monitor_dup_default()) {
            memory_monitor_ = GObjectPtr<GMemoryMonitor>(monitor);
            low_memory_ = SignalConnection(monitor, "low-memory-warning",
                                           G_CALLBACK(&Mixer::on_low_memory), this);
        }
    }

    std::shared_ptr<LoopMix> mix() const { return mix_; }
    std::shared_ptr<MixerOutput> output() const { return output_; }

    void load(const std::string& id, const std::string& src, const Reply& reply) {
        if (auto loaded = loaded_.find(id); loaded != loaded_.end()) {
            reply(held_.at(loaded->second).figures);
            return;
        }
        if (auto waiting = waiting_.find(id); waiting != waiting_.end()) {
            decoding_.at(waiting->second).waiters[id].push_back(reply);
            return;
        }
        if (auto held = held_.find(src); held != held_.end()) {
            held->second.ids.insert(id);
            loaded_[id] = src;
            if (held->second.loop) {
                mix_->load(id, held->second.loop);
            } else {
                parked_[id] = Parked{};
            }
            follow_changes();
            reply(held->second.figures);
            return;
        }
        if (auto running = decoding_.find(src); running != decoding_.end()) {
            running->second.waiters[id].push_back(reply);
            waiting_[id] = src;
            return;
        }
        auto encoded = encoded_of(src);
        if (!encoded) {
            reply(encoded.error());
            return;
        }
        const auto first_decodes = std::count_if(decoding_.begin(), decoding_.end(),
                                                 [](const auto& d) { return !d.second.again; });
        if (held_.size() + static_cast<std::size_t>(first_decodes) >= loops_held_) {
            reply(make_error("Too many sounds loaded (at most " + std::to_string(loops_held_) +
                             "): " + src));
            return;
        }
        Decode& started = start_decode(src, std::move(*encoded), false);
        started.waiters[id].push_back(reply);
        waiting_[id] = src;
    }

    void unload(const std::string& id) {
        if (auto waiting = waiting_.find(id); waiting != waiting_.end()) {
            auto running = decoding_.find(waiting->second);
            waiting_.erase(waiting);
            Decode& decode = running->second;
            const auto replies = decode.waiters.extract(id);
            if (decode.waiters.empty()) {
                decode.stop.request_stop();
                decoding_.erase(running);
            }
            for (const Reply& reply : replies.mapped()) reply(make_error("Unloaded " + id));
        }
        if (auto loaded = loaded_.find(id); loaded != loaded_.end()) {
            const std::string src = loaded->second;
            auto held = held_.find(src);
            loaded_.erase(loaded);
            parked_.erase(id);
            held->second.ids.erase(id);
            const bool last = held->second.ids.empty();
            const bool freed = last && held->second.loop;
            std::vector<Reply> plays;
            if (auto again = decoding_.find(src); again != decoding_.end()) {
                if (auto waiters = again->second.waiters.extract(id)) plays = waiters.mapped();
                if (last) {
                    again->second.stop.request_stop();
                    decoding_.erase(again);
                }
            }
            if (last) held_.erase(held);
            mix_->unload(id);
            follow_changes();
            if (freed) release_freed_memory();
            for (const Reply& reply : plays) reply(make_error("Unloaded " + id));
        }
    }

    void play(const std::string& id, float gain, const Reply& reply) {
        if (auto parked = parked_.find(id); parked != parked_.end()) {
            parked->second.play = gain;
            parked->second.then.reset();
            wake(id, reply);
            return;
        }
        if (!mix_->play(id, gain)) {
            reply(make_error("Sound not loaded: " + id));
            return;
        }
        follow_changes();
        reply(Json(nullptr));
    }

    void stop(const std::string& id) {
        if (auto parked = parked_.find(id); parked != parked_.end()) {
            parked->second = Parked{};
            answer_plays(id, Json(nullptr));
            return;
        }
        mix_->stop(id);
        follow_changes();
    }

    void set_gain(const std::string& id, float gain, bool glide) {
        if (auto parked = parked_.find(id); parked != parked_.end()) {
            // As for a loaded loop: a gain without a voice starts nothing.
            if (!parked->second.play) return;
            parked->second.then = GainChange{gain, glide};
            wake(id, nullptr);
            return;
        }
        mix_->set_gain(id, gain, glide);
        follow_changes();
    }

    // Releases every file that cannot be heard now, however briefly it has been off.
    void release_all_off() { release_off(std::chrono::steady_clock::time_point::max()); }

    void close() {
        auto decoding = std::exchange(decoding_, {});
        waiting_.clear();
        loaded_.clear();
        parked_.clear();
        const bool freed = std::any_of(held_.begin(), held_.end(), [](const auto& held) {
            return held.second.loop != nullptr;
        });
        held_.clear();
        mix_->clear();
        idle_timer_.reset();
        release_timer_.reset();
        output_wanted_ = false;
        output_->close();
        if (freed) release_freed_memory();
        for (auto& [src, decode] : decoding) {
            decode.stop.request_stop();
            for (const auto& [id, replies] : decode.waiters)
                for (const Reply& reply : replies) reply(make_error("Unloaded " + id));
        }
    }

    // The page that drives the mixer owns it: a new document in its view (a reload, a crashed
    // web process loading again) or its window going away closes the mixer.
    void follow_page_of(const std::string& label) {
        if (followed_.count(label) != 0) return;
        Window* window = app_.window(label);
        if (window == nullptr) return;
        followed_.insert(label);
        window->on_page_event([weak = weak_from_this()](PageEvent event) {
            auto mixer = weak.lock();
            if (!mixer) return;
            mixer->close_for(event == PageEvent::NewDocument ? "its page is loading a new document"
                                                             : "its page's web process ended");
        });
        window->on_destroyed([weak = weak_from_this(), label] {
            if (auto mixer = weak.lock()) {
                mixer->followed_.erase(label);
                mixer->close_for("its window closed");
            }
        });
    }

    void close_for(const std::string& reason) {
        if (held_.empty() && decoding_.empty() && output_->state() == MixerOutput::State::Closed)
            return;
        log(LogLevel::Info, kLogSource, "closing the mixer: " + reason);
        close();
    }

  private:
    using Clock = std::chrono::steady_clock;

    // A sound file being decoded for the ids waiting on it: their loads' replies, or, for a
    // file decoded again after a release, the replies of the plays that wait for it.
    struct Decode {
        std::uint64_t job = 0;
        bool again = false;
        std::stop_source stop;
        std::map<std::string, std::vector<Reply>> waiters;  // id -> its replies
    };
    // A sound file, the ids loaded from it and its samples, none while released.
    struct Held {
        std::shared_ptr<const DecodedLoop> loop;
        Json figures;
        std::set<std::string> ids;
        std::optional<Clock::time_point> off_since;  // none while one of its ids can be heard
    };
    struct GainChange {
        float gain = 0;
        bool glide = false;
    };
    // What the page did to the voice of an id whose file is released: played at a gain, then
    // possibly changed to another; no play means no voice.
    struct Parked {
        std::optional<float> play;
        std::optional<GainChange> then;

        bool audible() const { return play && (then ? then->gain : *play) > 0; }
    };

    // The bytes of src: an asset, or with the own prefix the copy of an own sound.
    Result<Encoded> encoded_of(const std::string& src) const {
        if (src.rfind(kOwnPrefix, 0) == 0) {
            auto own = own_sound_source(app_, src.substr(kOwnPrefix.size()));
            if (!own)
                return make_error("No such sound file: " + src + " (" + own.error().message + ")");
            GErrorPtr error;
            GMappedFile* mapped = g_mapped_file_new(own->file.c_str(), FALSE, GErrorOut(error));
            if (mapped == nullptr)
                return make_error("Cannot read " + src + ": " + error_message(error));
            Encoded encoded;
            encoded.mapped = std::shared_ptr<GMappedFile>(mapped, g_mapped_file_unref);
            encoded.bytes = {
                reinterpret_cast<const std::uint8_t*>(g_mapped_file_get_contents(mapped)),
                g_mapped_file_get_length(mapped)};
            encoded.own_gain_db = own->gain_db;
            return encoded;
        }
        const Asset* asset = app_.config().assets.resolve(src);
        if (asset == nullptr) return make_error("No such sound file: " + src);
        Encoded encoded;
        encoded.bytes = {asset->data, asset->size};
        return encoded;
    }

    Decode& start_decode(const std::string& src, Encoded source, bool again) {
        const std::uint64_t job = next_job_++;
        Decode& started = decoding_[src];
        started.job = job;
        started.again = again;
        app_.runtime().spawn_blocking([weak = weak_from_this(), decoder = decode_,
                                       source = std::move(source), src, job,
                                       stop = started.stop.get_token()]() mutable {
            const std::span<const std::uint8_t> encoded = source.bytes;
            auto decoded = decoder(encoded, stop);
            if (decoded && source.own_gain_db) shape_own_loop(*decoded, *source.own_gain_db);
            // The sound file's bytes are read once per decode; between decodes they would stay
            // resident, as much again as the file for every loop decoded.
            drop_file_pages(encoded);
            source.mapped.reset();
            // Made here, off the main thread: the samples are the large part.
            auto result = decoded ? Result<std::shared_ptr<const DecodedLoop>>(
                                        std::make_shared<const DecodedLoop>(std::move(*decoded)))
                                  : Result<std::shared_ptr<const DecodedLoop>>(decoded.error());
            // The decoder's own buffers are freed by now, in this thread's arena.
            release_freed_memory();
            auto self = weak.lock();
            if (!self) return;
            self->app_.run_on_main([weak, src, job, result = std::move(result)] {
                if (auto mixer = weak.lock()) mixer->finish_load(src, job, result);
            });
        });
        return started;
    }

    // A parked id's voice may have become audible: its file is decoded again, and the play
    // (when reply is one) answered once the voice has started.
    void wake(const std::string& id, const Reply& reply) {
        const std::string& src = loaded_.at(id);
        auto running = decoding_.find(src);
        if (running == decoding_.end()) {
            if (!parked_.at(id).audible()) {
                if (reply) reply(Json(nullptr));
                return;
            }
            auto encoded = encoded_of(src);
            if (!encoded) {
                if (reply) reply(encoded.error());
                return;
            }
            start_decode(src, std::move(*encoded), true);
            running = decoding_.find(src);
        }
        if (reply) running->second.waiters[id].push_back(reply);
    }

    void answer_plays(const std::string& id, const Result<Json>& answer) {
        auto running = decoding_.find(loaded_.at(id));
        if (running == decoding_.end()) return;
        auto waiters = running->second.waiters.extract(id);
        if (waiters)
            for (const Reply& reply : waiters.mapped()) reply(answer);
    }

    void follow_changes() {
        follow_silence();
        follow_use();
    }

    // Starts the output as soon as something can be heard; releases it once nothing could be
    // heard for idle_after_.
    void follow_silence() {
        if (mix_->audible()) {
            idle_timer_.reset();
            if (!output_wanted_) {
                output_wanted_ = true;
                output_->resume();
            }
        } else if (output_wanted_ && !idle_timer_) {
            const auto ms = static_cast<guint>(idle_after_.count());
            idle_timer_ = TimeoutSource(g_timeout_add(ms, &Mixer::on_idle, this));
        }
    }

    static gboolean on_idle(gpointer self) {
        auto* mixer = static_cast<Mixer*>(self);
        mixer->idle_timer_.forget();
        if (mixer->mix_->audible()) return G_SOURCE_REMOVE;
        // A glide toward 0 never arrives once nothing renders: the next start begins silent.
        mixer->mix_->settle_gains();
        mixer->output_wanted_ = false;
        mixer->output_->suspend();
        return G_SOURCE_REMOVE;
    }

    // Marks when each decoded file went unheard and keeps one timer for the first release due.
    void follow_use() {
        const Clock::time_point now = Clock::now();
        std::optional<Clock::time_point> first_due;
        for (auto& [src, held] : held_) {
            if (!held.loop) continue;
            const bool heard =
                std::any_of(held.ids.begin(), held.ids.end(),
                            [this](const std::string& id) { return mix_->heard(id); });
            if (heard) {
                held.off_since.reset();
                continue;
            }
            if (!held.off_since) held.off_since = now;
            const Clock::time_point due = *held.off_since + release_after_;
            if (!first_due || due < *first_due) first_due = due;
        }
        if (first_due == release_due_) return;
        release_timer_.reset();
        release_due_ = first_due;
        if (!first_due) return;
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*first_due - now);
        release_timer_ = TimeoutSource(g_timeout_add(
            static_cast<guint>(std::max<std::int64_t>(wait.count(), 0)), &Mixer::on_release, this));
    }

    static gboolean on_release(gpointer self) {
        auto* mixer = static_cast<Mixer*>(self);
        mixer->release_timer_.forget();
        mixer->release_due_.reset();
        mixer->release_off(Clock::now());
        return G_SOURCE_REMOVE;
    }

    static void on_low_memory(GMemoryMonitor* /*monitor*/, GMemoryMonitorWarningLevel level,
                              gpointer self) {
        log(LogLevel::Info, kLogSource,
            "low memory warning (level " + std::to_string(static_cast<int>(level)) +
                "): releasing the loops that are off");
        static_cast<Mixer*>(self)->release_all_off();
    }

    // Frees the samples of every decoded file off since release_after_ before `now` (or at
    // all, when now is the end of time) and parks its ids with the state of their voices.
    void release_off(Clock::time_point now) {
        follow_use();
        bool freed = false;
        for (auto& [src, held] : held_) {
            if (!held.loop || !held.off_since) continue;
            if (now != Clock::time_point::max() && *held.off_since + release_after_ > now) continue;
            for (const std::string& id : held.ids) {
                Parked parked;
                // A voice at gain 0 stays a voice: a later gain above 0 is heard again.
                if (mix_->voice_gain(id)) parked.play = 0.0F;
                parked_[id] = parked;
                mix_->unload(id);
            }
            held.loop.reset();
            held.off_since.reset();
            freed = true;
        }
        if (!freed) return;
        follow_changes();
        release_freed_memory();
    }

    void finish_load(const std::string& src, std::uint64_t job,
                     const Result<std::shared_ptr<const DecodedLoop>>& result) {
        auto running = decoding_.find(src);
        // A decode stopped or left behind (by an unload or a close) ends here, unheld.
        if (running == decoding_.end() || running->second.job != job) return;
        Decode decode = std::move(running->second);
        decoding_.erase(running);
        if (decode.again) {
            finish_decode_again(src, decode, result);
            return;
        }
        for (const auto& [id, replies] : decode.waiters) waiting_.erase(id);
        if (!result) {
            for (const auto& [id, replies] : decode.waiters)
                for (const Reply& reply : replies)
                    reply(make_error("Failed to decode " + src + ": " + result.error().message));
            return;
        }
        const std::shared_ptr<const DecodedLoop>& loop = *result;
        Held& held = held_[src];
        held.loop = loop;
        held.figures = figures_json(*loop);
        for (const auto& [id, replies] : decode.waiters) {
            held.ids.insert(id);
            loaded_[id] = src;
            mix_->load(id, loop);
        }
        follow_changes();
        for (const auto& [id, replies] : decode.waiters)
            for (const Reply& reply : replies) reply(held.figures);
    }

    // The samples of a released file are back: its parked ids load them and their voices
    // start as the page left them. A failed decode leaves them parked, without voices.
    void finish_decode_again(const std::string& src, const Decode& decode,
                             const Result<std::shared_ptr<const DecodedLoop>>& result) {
        Held& held = held_.at(src);
        if (!result) {
            for (const std::string& id : held.ids) parked_[id] = Parked{};
            for (const auto& [id, replies] : decode.waiters)
                for (const Reply& reply : replies)
                    reply(make_error("Failed to decode " + src + ": " + result.error().message));
            return;
        }
        held.loop = *result;
        for (const std::string& id : held.ids) {
            auto parked = parked_.extract(id);
            mix_->load(id, held.loop);
            if (!parked || !parked.mapped().play) continue;
            mix_->play(id, *parked.mapped().play);
            if (const auto& then = parked.mapped().then)
                mix_->set_gain(id, then->gain, then->glide);
        }
        follow_changes();
        for (const auto& [id, replies] : decode.waiters)
            for (const Reply& reply : replies) reply(Json(nullptr));
    }

    App& app_;
    LoopDecoder decode_;
    std::size_t loops_held_;
    std::chrono::milliseconds idle_after_;
    std::chrono::milliseconds release_after_;
    std::shared_ptr<LoopMix> mix_;
    std::shared_ptr<MixerOutput> output_;
    bool output_wanted_ = false;                  // asked to play and not released since
    TimeoutSource idle_timer_;                    // running while the output plays silence
    std::map<std::string, Held> held_;            // src -> its decoded loop
    std::map<std::string, Decode> decoding_;      // src -> its running decode
    std::map<std::string, std::string> loaded_;   // id -> the src it is loaded from
    std::map<std::string, std::string> waiting_;  // id -> the src of the decode it waits on
    std::map<std::string, Parked> parked_;        // ids loaded from a released file
    TimeoutSource release_timer_;                 // due at release_due_
    std::optional<Clock::time_point> release_due_;
    GObjectPtr<GMemoryMonitor> memory_monitor_;
    SignalConnection low_memory_;
    std::uint64_t next_job_ = 1;
    std::set<std::string> followed_;  // labels of the windows whose pages drive the mixer
};

Json state_json(const char* state) {
    return Json{{"state", state}};
}

}  // namespace

Result<Operations> install_mixer(App& app, LoopDecoder decode, std::size_t loops_held,
                                 std::chrono::milliseconds idle_after,
                                 std::chrono::milliseconds release_after) {
    const OperationsRecorder recorder(app.commands());
    if (!decode) decode = decode_loop;
    map_loop_sized_blocks();
    if (!slices_from_malloc()) {
        log(LogLevel::Info, kLogSource,
            "GLib keeps the slices it frees: decodes leave memory behind");
    }
    auto mixer =
        std::make_shared<Mixer>(app, std::move(decode), loops_held, idle_after, release_after);
    if (!app.state().manage(mixer)) return make_error("the mixer is installed already");
    app.state().manage(mixer->mix());
    app.state().manage(mixer->output());
    app.on_exit([mixer] { mixer->close(); });

    const ArgSpec id{"id", ArgType::String};
    const ArgSpec gain{"gain", ArgType::Number};
    // Every operation checks the sound id first and follows the calling page.
    const auto add = [&app, mixer](const std::string& operation, std::vector<ArgSpec> args,
                                   bool takes_id, AsyncHandler handler) {
        app.commands().add_facility_async(
            operation, std::move(args),
            [mixer, takes_id, handler = std::move(handler)](Invocation&& call, Reply reply) {
                if (takes_id && !valid_sound_id(call.args["id"].get<std::string>())) {
                    reply(make_error("Invalid sound id"));
                    return;
                }
                mixer->follow_page_of(call.window_label);
                handler(std::move(call), std::move(reply));
            });
    };
    const auto sound_id = [](const Invocation& call) { return call.args["id"].get<std::string>(); };

    add("mixer|load", {id, {"src", ArgType::String}}, true,
        [mixer, sound_id](Invocation&& call, const Reply& reply) {
            mixer->load(sound_id(call), call.args["src"].get<std::string>(), reply);
        });
    add("mixer|unload", {id}, true, [mixer, sound_id](Invocation&& call, const Reply& reply) {
        mixer->unload(sound_id(call));
        reply(Json(nullptr));
    });
    add("mixer|play", {id, gain}, true, [mixer, sound_id](Invocation&& call, const Reply& reply) {
        mixer->play(sound_id(call), gain_of(call), reply);
    });
    add("mixer|stop", {id}, true, [mixer, sound_id](Invocation&& call, const Reply& reply) {
        mixer->stop(sound_id(call));
        reply(Json(nullptr));
    });
    add("mixer|gain", {id, gain, {"glide", ArgType::Boolean}}, true,
        [mixer, sound_id](Invocation&& call, const Reply& reply) {
            mixer->set_gain(sound_id(call), gain_of(call), call.args["glide"].get<bool>());
            reply(Json(nullptr));
        });
    // The master fade of the whole mix (the sleep timer's): the voices' gains stay as set.
    add("mixer|fade", {{"to", ArgType::Number}, {"seconds", ArgType::Number}}, false,
        [mixer](Invocation&& call, const Reply& reply) {
            const double to = call.args["to"].get<double>();
            const double seconds = call.args["seconds"].get<double>();
            if (!(to >= 0.0 && to <= 1.0) || !(seconds >= 0.0 && seconds <= kLongestFade)) {
                reply(make_error("A fade goes to 0..1 over 0.." + std::to_string(kLongestFade) +
                                 " seconds"));
                return;
            }
            mixer->mix()->fade(static_cast<float>(to), seconds);
            reply(Json(nullptr));
        });
    add("mixer|close", {}, false, [mixer](Invocation&&, const Reply& reply) {
        mixer->close();
        reply(state_json("closed"));
    });
    return recorder.added();
}

}  // namespace deskview
