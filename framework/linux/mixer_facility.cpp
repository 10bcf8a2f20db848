// The ambient mixer facility: mixer|... operations over one LoopMix and its audio output.
// Every operation runs on the main thread, in the order the page sent them; only decoding runs
// on the blocking pool.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "../core/log.hpp"
#include "../core/loop_mix.hpp"
#include "app.hpp"
#include "facilities.hpp"
#include "loop_decoder.hpp"
#include "mixer_output.hpp"
#include "signal_connection.hpp"
#include "window_gtk.hpp"

namespace deskview {

namespace {

constexpr const char* kLogSource = "mixer";

// Accepts 1 to 40 lowercase letters, digits and hyphens: "rain-2" passes, "Rain" and the empty
// string do not. The pattern is static, so it is compiled once.
bool valid_sound_id(const std::string& id) {
    static const std::regex pattern("^[a-z0-9-]{1,40}$");
    return std::regex_match(id, pattern);
}

// Gains are clamped before they become floats: a page may send any double.
float gain_of(const Invocation& call) {
    return static_cast<float>(std::clamp(call.args["gain"].get<double>(), 0.0, 1.0));
}

// Kept for each loaded id, so a repeated load is answered without decoding again.
struct LoopFigures {
    std::size_t frames = 0;
    int channels = 0;
};

Json figures_json(const LoopFigures& figures) {
    return Json{
        {"frames", figures.frames}, {"channels", figures.channels}, {"sampleRate", kMixRate}};
}

// The mixer's state, owned by the app's state registry. Main thread only.
class Mixer : public std::enable_shared_from_this<Mixer> {
  public:
    Mixer(App& app, LoopDecoder decode)
        : app_(app),
          decode_(std::move(decode)),
          mix_(std::make_shared<LoopMix>()),
          output_(std::make_shared<MixerOutput>(mix_)) {}

    std::shared_ptr<LoopMix> mix() const { return mix_; }
    std::shared_ptr<MixerOutput> output() const { return output_; }

    // The id alone decides what happens: a loaded one is answered at once, one still decoding
    // gains another waiting reply, and only an unknown one resolves src and starts a job.
    void load(const std::string& id, const std::string& src, const Reply& reply) {
        if (auto loaded = figures_.find(id); loaded != figures_.end()) {
            reply(figures_json(loaded->second));
            return;
        }
        if (auto running = loading_.find(id); running != loading_.end()) {
            // at() cannot throw here: an id in loading_ always names a job still in jobs_, as both
            // entries are made together and finish_load removes them before it replies.
            jobs_.at(running->second).replies.push_back(reply);
            return;
        }
        const Asset* asset = app_.config().assets.resolve(src);
        if (asset == nullptr) {
            reply(make_error("No such sound file: " + src));
            return;
        }
        const std::uint64_t job = next_job_++;
        jobs_.emplace(job, LoadJob{id, src, {reply}});
        loading_[id] = job;
        // The worker reads the asset's bytes in place, so they must stay valid until decoding
        // ends.
        const std::span<const std::uint8_t> encoded(asset->data, asset->size);
        // The job holds the mixer only weakly and carries its own copy of the decoder, so decoding
        // neither keeps the mixer alive nor touches its main-thread state.
        app_.runtime().spawn_blocking([weak = weak_from_this(), decode = decode_, encoded, job] {
            auto decoded = decode(encoded);
            // Made here, off the main thread: the samples are the large part.
            auto result = decoded ? Result<std::shared_ptr<const DecodedLoop>>(
                                        std::make_shared<const DecodedLoop>(std::move(*decoded)))
                                  : Result<std::shared_ptr<const DecodedLoop>>(decoded.error());
            auto self = weak.lock();
            if (!self) return;
            // The maps belong to the main thread, so the result is handed over there. The mixer is
            // locked again on arrival because it may have gone in between.
            self->app_.run_on_main([weak, job, result = std::move(result)] {
                if (auto mixer = weak.lock()) mixer->finish_load(job, result);
            });
        });
    }

    void unload(const std::string& id) {
        // A load still running is discarded when it ends.
        loading_.erase(id);
        figures_.erase(id);
        mix_->unload(id);
    }

    Result<Json> play(const std::string& id, float gain) {
        if (!mix_->play(id, gain)) return make_error("Sound not loaded: " + id);
        return Json(nullptr);
    }

    // jobs_ is left alone on purpose: decodes still running find their id gone from loading_, and
    // finish_load then answers their callers with an error. Clearing it would leave those replies
    // unsent.
    void close() {
        loading_.clear();
        figures_.clear();
        mix_->clear();
        output_->close();
    }

    // The page that drives the mixer owns it: a new document in its view (a reload, a crashed
    // web process loading again) or its window going away closes the mixer.
    void follow_page_of(const std::string& label) {
        // One set of handlers per window is enough, though every operation calls this.
        if (followed_.count(label) != 0) return;
        auto* window = dynamic_cast<GtkWindowImpl*>(app_.window(label));
        // A null result covers both an unknown label and a window of another kind. Nothing is
        // recorded then, so the next operation tries again.
        if (window == nullptr) return;
        Followed& followed = followed_[label];
        WebKitWebView* view = window->web_view().view();
        followed.load =
            SignalConnection(view, "load-changed", G_CALLBACK(&Mixer::on_load_changed), this);
        followed.crash = SignalConnection(view, "web-process-terminated",
                                          G_CALLBACK(&Mixer::on_web_process_terminated), this);
        window->on_destroyed([weak = weak_from_this(), label] {
            if (auto mixer = weak.lock()) {
                // Forgetting the label lets a later window with the same label be followed anew.
                mixer->followed_.erase(label);
                mixer->close_for("its window closed");
            }
        });
    }

    void close_for(const std::string& reason) {
        // With nothing loaded, nothing loading and the output closed there is nothing to do, so
        // ordinary page loads leave no line in the log.
        if (figures_.empty() && loading_.empty() && output_->state() == MixerOutput::State::Closed)
            return;
        log(LogLevel::Info, kLogSource, "closing the mixer: " + reason);
        close();
    }

  private:
    // One decode and everyone waiting for it; src is kept for the error message.
    struct LoadJob {
        std::string id;
        std::string src;
        std::vector<Reply> replies;
    };
    struct Followed {
        SignalConnection load;
        SignalConnection crash;
    };

    void finish_load(std::uint64_t job_id,
                     const Result<std::shared_ptr<const DecodedLoop>>& result) {
        auto found = jobs_.find(job_id);
        if (found == jobs_.end()) return;
        // Moved out first, since erasing the map entry destroys the job and its replies.
        LoadJob job = std::move(found->second);
        jobs_.erase(found);
        auto running = loading_.find(job.id);
        // Comparing job numbers tells a discarded load from a newer one of the same id. Load
        // "rain" (job 1), unload it and load it again (job 2): when job 1 ends, loading_ holds 2,
        // so job 1 only reports "Unloaded rain" and job 2 goes on undisturbed.
        const bool current = running != loading_.end() && running->second == job_id;
        if (!current) {
            for (const Reply& reply : job.replies) reply(make_error("Unloaded " + job.id));
            return;
        }
        // Removed on failure too, so a later load of this id starts a fresh decode instead of
        // joining a finished job.
        loading_.erase(running);
        if (!result) {
            for (const Reply& reply : job.replies)
                reply(make_error("Failed to decode " + job.src + ": " + result.error().message));
            return;
        }
        const std::shared_ptr<const DecodedLoop>& loop = *result;
        const LoopFigures figures{loop->frames(), loop->channels};
        figures_[job.id] = figures;
        // The loop enters the mix before any reply goes out, so a page that plays the sound on
        // receiving the reply finds it there.
        mix_->load(job.id, loop);
        for (const Reply& reply : job.replies) reply(figures_json(figures));
    }

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        // WebKit emits load-changed for several stages of one load; only the first closes the
        // mixer, so sounds the new document loads later are not dropped.
        if (event == WEBKIT_LOAD_STARTED)
            static_cast<Mixer*>(self)->close_for("its page is loading a new document");
    }

    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                          gpointer self) {
        static_cast<Mixer*>(self)->close_for("its page's web process ended");
    }

    App& app_;
    LoopDecoder decode_;
    // Must stay declared before output_, which is constructed from it.
    std::shared_ptr<LoopMix> mix_;
    std::shared_ptr<MixerOutput> output_;
    std::map<std::string, LoopFigures> figures_;    // loaded ids
    std::map<std::string, std::uint64_t> loading_;  // id -> its running job
    std::map<std::uint64_t, LoadJob> jobs_;         // running, also those discarded
    std::uint64_t next_job_ = 1;
    std::map<std::string, Followed> followed_;
};

Json state_json(const char* state) {
    return Json{{"state", state}};
}

}  // namespace

Result<void> install_mixer(App& app) {
    return install_mixer_with_decoder(app, decode_loop);
}

// Takes the decoder as a parameter, so the same operations can run over something other than
// decode_loop. It is called on the blocking pool and must be fit for several calls at once.
Result<void> install_mixer_with_decoder(App& app, LoopDecoder decode) {
    auto mixer = std::make_shared<Mixer>(app, std::move(decode));
    // Checked before anything else is registered, so a second install returns an error without
    // adding operations or an exit handler.
    if (!app.state().manage(mixer)) return make_error("the mixer is installed already");
    app.state().manage(mixer->mix());
    app.state().manage(mixer->output());
    // The handler shares ownership, so the mixer still exists when the app exits.
    app.on_exit([mixer] { mixer->close(); });

    const ArgSpec id{"id", ArgType::String};
    const ArgSpec gain{"gain", ArgType::Number};
    // Every operation checks the sound id first and follows the calling page.
    const auto add = [&app, mixer](const std::string& operation, std::vector<ArgSpec> args,
                                   bool takes_id, AsyncHandler handler) {
        app.commands().add_facility_async(
            operation, std::move(args),
            [mixer, takes_id, handler = std::move(handler)](Invocation&& call, Reply reply) {
                // takes_id is tested first because resume, suspend and close declare no id to
                // read. A rejected id ends the call before the page is followed.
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
        // play returns a Result, so an id that is not loaded reaches the page as an error, while
        // success replies null.
        reply(mixer->play(sound_id(call), gain_of(call)));
    });
    add("mixer|stop", {id}, true, [mixer, sound_id](Invocation&& call, const Reply& reply) {
        // Unlike play, stop and gain reply null whether or not the id is loaded.
        mixer->mix()->stop(sound_id(call));
        reply(Json(nullptr));
    });
    add("mixer|gain", {id, gain, {"glide", ArgType::Boolean}}, true,
        [mixer, sound_id](Invocation&& call, const Reply& reply) {
            mixer->mix()->set_gain(sound_id(call), gain_of(call), call.args["glide"].get<bool>());
            reply(Json(nullptr));
        });
    add("mixer|resume", {}, false, [mixer](Invocation&&, const Reply& reply) {
        // "running" is reported only once the output has resumed; a failure passes its own error
        // to the page.
        if (auto playing = mixer->output()->resume(); !playing) {
            reply(playing.error());
            return;
        }
        reply(state_json("running"));
    });
    add("mixer|suspend", {}, false, [mixer](Invocation&&, const Reply& reply) {
        mixer->output()->suspend();
        reply(state_json("suspended"));
    });
    add("mixer|close", {}, false, [mixer](Invocation&&, const Reply& reply) {
        // Takes the same path as a page going away, but without the log line and the check for an
        // idle mixer.
        mixer->close();
        reply(state_json("closed"));
    });
    return {};
}

}  // namespace deskview
