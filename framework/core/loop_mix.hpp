// Mixes looping decoded sounds into interleaved stereo float, one voice per loaded loop.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "decoded_loop.hpp"

namespace deskview {

// The per-sample factor of a glide with a time constant of 0.1 s at kMixRate: each sample the
// gain moves to target + (gain - target) * k, as AudioParam.setTargetAtTime(target, now, 0.1).
double glide_factor();

// Commands come from one thread, render from another (the audio output's streaming thread).
// Render never allocates and never frees a loop; the samples of an unloaded loop are freed on
// the thread that unloads it.
class LoopMix {
  public:
    // Makes id playable (replacing a loop loaded under the same id, which stops its voice).
    void load(const std::string& id, std::shared_ptr<const DecodedLoop> loop);
    // Stops id's voice and drops the loop; an unknown id is fine.
    void unload(const std::string& id);
    // Every voice stopped, every loop dropped.
    void clear();
    bool is_loaded(const std::string& id) const;

    // Starts (or restarts) id's loop from frame 0 at gain; false when id is not loaded.
    bool play(const std::string& id, float gain);
    void stop(const std::string& id);
    // glide: approach gain with the 0.1 s time constant; else set it at once. No voice: no-op.
    void set_gain(const std::string& id, float gain, bool glide);

    // The gain id's voice plays its next sample at; none when it has no voice.
    std::optional<double> voice_gain(const std::string& id) const;
    std::size_t voice_count() const;
    // Some voice is heard or about to be: its target gain is above 0 (a glide toward 0 is not).
    bool audible() const;
    // id's voice is heard or about to be, as audible() for one voice.
    bool heard(const std::string& id) const;
    // Ends every glide at its target at once, for an output that stops rendering.
    void settle_gains();

    // The master fade, over every voice and apart from their gains: from the factor it plays
    // at now to `to` over `seconds` of output, on an equal-power curve (the factor is the
    // cosine of an angle that moves evenly), or at once for 0 seconds. Both are clamped.
    void fade(float to, double seconds);
    // The factor the next sample is played at.
    double fade_gain() const;

    // Writes frames of interleaved stereo: every voice added, silence when none plays.
    void render(float* interleaved_stereo, std::size_t frames);

    // Goes back `frames` of what render wrote, so that what it renders next replaces audio
    // written but not heard yet: every voice returns to where it was then, a voice started
    // since starts there from its first frame, and a gain set since takes effect there.
    // Returns how far it went back: less when it remembers fewer renders than that.
    std::size_t rewind(std::size_t frames);

    // How many times a voice has become audible (played above 0, or its gain raised from 0).
    std::uint64_t audible_starts() const { return audible_starts_.load(); }
    // Called on the commanding thread, after the change, each time a voice becomes audible;
    // nullptr stops it. Once this returns, the previous listener is not running any more.
    void on_audible_start(std::function<void()> listener);

  private:
    // The renders a rewind can go back over: more than the output ever holds unheard.
    static constexpr std::size_t kHistory = 16;

    // Where a voice was when one render began.
    struct Step {
        std::uint64_t frame = 0;  // of the mix's output
        std::size_t position = 0;
        double gain = 0;
        double target = 0;
    };

    struct Voice {
        std::string id;
        std::shared_ptr<const DecodedLoop> loop;
        std::size_t position = 0;  // next frame of the loop
        double gain = 0;
        double target = 0;
        // The output frame its first frame went to, at which gain; the frame its gain was last
        // set at once, to which gain.
        std::uint64_t started_at = 0;
        double start_gain = 0;
        std::uint64_t set_at = 0;
        double gain_set = 0;
        // The last renders, oldest first from `first`: a ring, as render never allocates.
        std::array<Step, kHistory> steps{};
        std::size_t first = 0;
        std::size_t count = 0;

        void remember(std::uint64_t frame);
        void go_back_to(std::uint64_t frame, double k);
    };

    // Removes id's voice and hands its loop reference back, so the caller frees it unlocked.
    std::shared_ptr<const DecodedLoop> remove_voice(const std::string& id);
    static void mix_voice(Voice& voice, float* out, std::size_t frames, double k);
    void tell_audible_start();
    double fade_angle_at(std::uint64_t frame) const;

    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const DecodedLoop>> loops_;
    std::vector<Voice> voices_;
    std::uint64_t rendered_ = 0;  // frames written since the mix was made
    // The frames the last renders began at, oldest first from first_render_.
    std::array<std::uint64_t, kHistory> renders_{};
    std::size_t first_render_ = 0;
    std::size_t render_count_ = 0;
    std::atomic<std::uint64_t> audible_starts_{0};
    // The fade's factor is cos(angle): from fade_from_ at output frame fade_start_ to fade_to_
    // fade_frames_ later. A function of the output frame alone, so a rewind replays it.
    double fade_from_ = 0;
    double fade_to_ = 0;
    std::uint64_t fade_start_ = 0;
    std::uint64_t fade_frames_ = 0;

    std::mutex listener_mutex_;  // held while the listener runs
    std::function<void()> listener_;
};

}  // namespace deskview
