// Mixes looping decoded sounds into interleaved stereo float, one voice per loaded loop.
#pragma once

#include <cstddef>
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

    // Writes frames of interleaved stereo: every voice added, silence when none plays.
    void render(float* interleaved_stereo, std::size_t frames);

  private:
    struct Voice {
        std::string id;
        std::shared_ptr<const DecodedLoop> loop;
        std::size_t position = 0;  // next frame of the loop
        double gain = 0;
        double target = 0;
    };

    // Removes id's voice and hands its loop reference back, so the caller frees it unlocked.
    std::shared_ptr<const DecodedLoop> remove_voice(const std::string& id);
    static void mix_voice(Voice& voice, float* out, std::size_t frames, double k);

    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const DecodedLoop>> loops_;
    std::vector<Voice> voices_;
};

}  // namespace deskview
