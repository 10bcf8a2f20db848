/*
 * Sums looping voices into stereo float and can take back output that was not heard yet. Timing
 * rests on rendered_, the count of output frames so far: starts, gains set at once and fades are
 * stamped with it, and render notes each voice's state at it before mixing. rewind moves that
 * count back and rebuilds the voices from the notes. One mutex guards loops, voices and fade; loop
 * references are moved out under it and dropped after it is released. A loop must be loaded before
 * play, which gives the voice a reference of its own.
 */
#include "loop_mix.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace deskview {

namespace {

constexpr double kGlideTimeConstant = 0.1;  // seconds
constexpr float kSampleScale = 1.0F / 32768.0F;
// About a third of one 16-bit step (1/32768 is 3.05e-5). Snapping to the target matters because
// mix_voice skips a voice only when its gain is exactly 0.
constexpr double kArrived = 1e-5;

float clamp_gain(float gain) {
    return std::clamp(gain, 0.0F, 1.0F);
}

}  // namespace

double glide_factor() {
    // After kMixRate * 0.1 samples the distance to the target has shrunk to 1/e, about 37 percent.
    // Computed on the first call only.
    static const double k = std::exp(-1.0 / (kMixRate * kGlideTimeConstant));
    return k;
}

void LoopMix::load(const std::string& id, std::shared_ptr<const DecodedLoop> loop) {
    std::shared_ptr<const DecodedLoop> replaced;
    std::shared_ptr<const DecodedLoop> replaced_voice;
    {
        const std::lock_guard lock(mutex_);
        // The voice holds its own reference to the old loop and would go on playing it, so it goes
        // before the slot changes.
        replaced_voice = remove_voice(id);
        auto& slot = loops_[id];
        replaced = std::exchange(slot, std::move(loop));
    }
    // replaced and replaced_voice go out of scope here, outside the lock.
}

void LoopMix::unload(const std::string& id) {
    // Declared outside the locked block, so that freeing the samples does not keep render waiting
    // for the mutex.
    std::shared_ptr<const DecodedLoop> freed;
    std::shared_ptr<const DecodedLoop> freed_voice;
    {
        const std::lock_guard lock(mutex_);
        freed_voice = remove_voice(id);
        if (auto found = loops_.find(id); found != loops_.end()) {
            freed = std::move(found->second);
            loops_.erase(found);
        }
    }
}

void LoopMix::clear() {
    std::map<std::string, std::shared_ptr<const DecodedLoop>> freed;
    std::vector<Voice> freed_voices;
    {
        const std::lock_guard lock(mutex_);
        freed.swap(loops_);
        freed_voices.swap(voices_);
        // Angle 0 is factor 1, so the next sound plays at full level. rendered_ is not reset: the
        // output clock runs on.
        fade_from_ = fade_to_ = 0;
        fade_frames_ = 0;
    }
}

bool LoopMix::is_loaded(const std::string& id) const {
    const std::lock_guard lock(mutex_);
    return loops_.count(id) != 0;
}

bool LoopMix::play(const std::string& id, float gain) {
    const double start = clamp_gain(gain);
    {
        const std::lock_guard lock(mutex_);
        auto found = loops_.find(id);
        if (found == loops_.end()) return false;
        auto voice = std::find_if(voices_.begin(), voices_.end(),
                                  [&id](const Voice& v) { return v.id == id; });
        // An existing voice is reused with the loop it has: load and unload remove the voice, so
        // that loop is still the one in loops_.
        if (voice == voices_.end()) {
            voices_.push_back(Voice{id, found->second, 0, start, start});
            voice = voices_.end() - 1;
        }
        voice->position = 0;
        voice->gain = start;
        voice->target = start;
        voice->started_at = rendered_;
        voice->start_gain = start;
        voice->set_at = rendered_;
        voice->gain_set = start;
        // Forgets the renders of the previous run, so that a rewind cannot put the restarted voice
        // back at an old position.
        voice->count = 0;
    }
    // mutex_ is released by now, so the listener can query the mix without a deadlock.
    if (start > 0.0) tell_audible_start();
    return true;
}

void LoopMix::stop(const std::string& id) {
    std::shared_ptr<const DecodedLoop> released;
    {
        const std::lock_guard lock(mutex_);
        released = remove_voice(id);
    }
}

void LoopMix::set_gain(const std::string& id, float gain, bool glide) {
    bool became_audible = false;
    {
        const std::lock_guard lock(mutex_);
        for (Voice& voice : voices_) {
            if (voice.id != id) continue;
            const double target = clamp_gain(gain);
            // Judged by the target, not the gain: a voice still gliding from 0.4 toward 0 counts
            // as a new start when it is raised again.
            became_audible = became_audible || (voice.target == 0.0 && target > 0.0);
            voice.target = target;
            // A glide leaves set_at alone, so go_back_to works the gain out from the recorded
            // steps.
            if (glide) continue;
            voice.gain = target;
            voice.set_at = rendered_;
            voice.gain_set = target;
        }
    }
    if (became_audible) tell_audible_start();
}

std::optional<double> LoopMix::voice_gain(const std::string& id) const {
    const std::lock_guard lock(mutex_);
    for (const Voice& voice : voices_) {
        if (voice.id == id) return voice.gain;
    }
    return std::nullopt;
}

std::size_t LoopMix::voice_count() const {
    const std::lock_guard lock(mutex_);
    return voices_.size();
}

bool LoopMix::audible() const {
    const std::lock_guard lock(mutex_);
    return std::any_of(voices_.begin(), voices_.end(),
                       [](const Voice& voice) { return voice.target > 0.0; });
}

bool LoopMix::heard(const std::string& id) const {
    const std::lock_guard lock(mutex_);
    return std::any_of(voices_.begin(), voices_.end(),
                       [&id](const Voice& voice) { return voice.id == id && voice.target > 0.0; });
}

void LoopMix::settle_gains() {
    const std::lock_guard lock(mutex_);
    for (Voice& voice : voices_) voice.gain = voice.target;
}

void LoopMix::fade(float to, double seconds) {
    // The factor becomes an angle: 1 is 0, 0.5 is pi/3 and 0 is pi/2. Halfway from 1 to 0 the
    // angle is pi/4 and the factor 0.707.
    const double target = std::acos(static_cast<double>(clamp_gain(to)));
    const double length = std::clamp(seconds, 0.0, 24.0 * 3600.0) * kMixRate;
    const std::lock_guard lock(mutex_);
    // Read before the other fade fields change, as it depends on them. A fade begun during another
    // goes on from the angle reached, without a jump.
    fade_from_ = fade_angle_at(rendered_);
    fade_to_ = target;
    fade_start_ = rendered_;
    fade_frames_ = static_cast<std::uint64_t>(std::llround(length));
}

double LoopMix::fade_gain() const {
    const std::lock_guard lock(mutex_);
    return std::cos(fade_angle_at(rendered_));
}

// The caller holds mutex_. With fade_frames_ at 0 one of the first two tests returns, so the
// division never sees 0. For a start of 1000 and 400 frames, frame 1100 is a quarter of the way.
double LoopMix::fade_angle_at(std::uint64_t frame) const {
    if (frame >= fade_start_ + fade_frames_) return fade_to_;
    if (frame <= fade_start_) return fade_from_;
    const double done =
        static_cast<double>(frame - fade_start_) / static_cast<double>(fade_frames_);
    return fade_from_ + (fade_to_ - fade_from_) * done;
}

void LoopMix::render(float* interleaved_stereo, std::size_t frames) {
    std::fill_n(interleaved_stereo, frames * 2, 0.0F);
    const double k = glide_factor();
    const std::lock_guard lock(mutex_);
    // In a full ring this index is first_render_ itself: the oldest entry is overwritten and the
    // next one becomes the oldest.
    renders_[(first_render_ + render_count_) % kHistory] = rendered_;
    if (render_count_ < kHistory) {
        ++render_count_;
    } else {
        first_render_ = (first_render_ + 1) % kHistory;
    }
    for (Voice& voice : voices_) {
        // Comes before mix_voice, which moves the position and the gain on.
        voice.remember(rendered_);
        mix_voice(voice, interleaved_stereo, frames, k);
    }
    // Two zero angles mean a factor of 1 throughout, so the cosine per frame is spared.
    if (fade_from_ != 0.0 || fade_to_ != 0.0) {
        for (std::size_t frame = 0; frame < frames; ++frame) {
            const auto factor = static_cast<float>(std::cos(fade_angle_at(rendered_ + frame)));
            interleaved_stereo[frame * 2] *= factor;
            interleaved_stereo[frame * 2 + 1] *= factor;
        }
    }
    rendered_ += frames;
}

std::size_t LoopMix::rewind(std::size_t frames) {
    const std::lock_guard lock(mutex_);
    if (render_count_ == 0) return 0;
    const std::uint64_t oldest = renders_[first_render_];
    // Stops at the oldest remembered render. With renders begun at 1000, 1480 and 1960 and
    // rendered_ at 2440, going back 600 gives 1840 and drops the entry for 1960; going back 5000
    // gives 1000 and returns 1440.
    const std::uint64_t to = rendered_ - std::min<std::uint64_t>(frames, rendered_ - oldest);
    const double k = glide_factor();
    for (Voice& voice : voices_) voice.go_back_to(to, k);
    // A fade begun since begins at `to` instead, as a gain set since does.
    fade_start_ = std::min(fade_start_, to);
    // The renders after `to` are undone; a render that began before it is still partly heard.
    while (render_count_ > 0 && renders_[(first_render_ + render_count_ - 1) % kHistory] > to)
        --render_count_;
    const auto back = static_cast<std::size_t>(rendered_ - to);
    rendered_ = to;
    return back;
}

void LoopMix::on_audible_start(std::function<void()> listener) {
    const std::lock_guard lock(listener_mutex_);
    listener_ = std::move(listener);
}

void LoopMix::tell_audible_start() {
    // Counted before the listener runs, so it reads the new number.
    ++audible_starts_;
    // Held during the call, so the listener must not replace itself or make a voice audible:
    // either would lock this mutex a second time.
    const std::lock_guard lock(listener_mutex_);
    if (listener_) listener_();
}

void LoopMix::Voice::remember(std::uint64_t frame) {
    steps[(first + count) % kHistory] = Step{frame, position, gain, target};
    if (count < kHistory) {
        ++count;
    } else {
        first = (first + 1) % kHistory;
    }
}

void LoopMix::Voice::go_back_to(std::uint64_t frame, double k) {
    // Steps after `frame` are undone, the last one left is where the voice was before it.
    while (count > 0 && steps[(first + count - 1) % kHistory].frame > frame) --count;
    const std::size_t length = loop->frames();
    // The test for an empty loop also keeps the modulo below from dividing by zero.
    if (started_at >= frame || count == 0 || length == 0) {
        // Started since (or never rendered): it starts at `frame` instead.
        position = 0;
        gain = set_at > started_at ? gain_set : start_gain;
        started_at = frame;
        set_at = frame;
        count = 0;
        return;
    }
    const Step& step = steps[(first + count - 1) % kHistory];
    const std::uint64_t since = frame - step.frame;
    // Position moves one frame per output frame, silent or not, so it can be computed. A step at
    // frame 1480 and position 900 in a loop of 1000 gives, for frame 1840, 1260 % 1000 = 260.
    position = static_cast<std::size_t>((step.position + since) % length);
    if (set_at >= frame) {
        // Set at once since: from `frame` on.
        gain = gain_set;
        set_at = frame;
        return;
    }
    // Where its glide of then had got to; a glide begun since starts from there.
    gain = step.target + (step.gain - step.target) * std::pow(k, static_cast<double>(since));
    // The power above equals `since` single steps of the glide in mix_voice, so the same snap to
    // the target applies.
    if (std::abs(gain - step.target) < kArrived) gain = step.target;
}

std::shared_ptr<const DecodedLoop> LoopMix::remove_voice(const std::string& id) {
    auto voice =
        std::find_if(voices_.begin(), voices_.end(), [&id](const Voice& v) { return v.id == id; });
    if (voice == voices_.end()) return nullptr;
    // Moved out before the erase, which would otherwise drop the reference while the caller holds
    // mutex_.
    std::shared_ptr<const DecodedLoop> loop = std::move(voice->loop);
    voices_.erase(voice);
    return loop;
}

// The caller holds mutex_ and has cleared or filled `out`, as samples are added to it. The sum is
// not clamped here, so several loud voices can pass 1.0.
void LoopMix::mix_voice(Voice& voice, float* out, std::size_t frames, double k) {
    const DecodedLoop& loop = *voice.loop;
    const std::size_t length = loop.frames();
    if (length == 0) return;
    const bool stereo = loop.channels == 2;
    const std::int16_t* samples = loop.samples.data();
    double gain = voice.gain;
    const double target = voice.target;
    std::size_t position = voice.position;
    // A silent voice keeps its place in the loop without being mixed.
    if (gain == 0.0 && target == 0.0) {
        voice.position = (position + frames) % length;
        return;
    }
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const auto g = static_cast<float>(gain);
        // A loop that is not stereo is read as one channel and goes to both sides.
        const std::size_t at = stereo ? position * 2 : position;
        const float left = static_cast<float>(samples[at]) * kSampleScale;
        const float right = stereo ? static_cast<float>(samples[at + 1]) * kSampleScale : left;
        out[frame * 2] += left * g;
        out[frame * 2 + 1] += right * g;
        // Moves after the sample is written, so the first one plays at exactly the gain voice_gain
        // reports.
        gain = target + (gain - target) * k;
        if (++position == length) position = 0;
    }
    // A glide never arrives by itself; this close it is below the last bit of a 16-bit sample.
    voice.gain = std::abs(gain - target) < kArrived ? target : gain;
    voice.position = position;
}

}  // namespace deskview
