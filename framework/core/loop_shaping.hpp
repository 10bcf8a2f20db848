// What the mixer does to a sound of the user's own before it loops it: a crossfade at the wrap,
// so that any file loops without a click or a gap, and its gain.
#pragma once

#include <cstddef>

#include "decoded_loop.hpp"

namespace deskview {

// The crossfade is about a quarter of a second, or a tenth of a very short loop.
std::size_t wrap_crossfade_frames(std::size_t frames);

// Overlaps the loop's last `fade` frames with its first ones on an equal-power curve (the
// tail fades out as the cosine, the head in as the sine of an evenly moving angle) and drops
// the tail: the loop is `fade` frames shorter, and its last frame is followed, at the wrap, by
// the frame that followed it in the file.
void crossfade_wrap(DecodedLoop& loop, std::size_t fade);

// The largest sample, 0..1 of full scale.
double loop_peak(const DecodedLoop& loop);

// The gain a loop is played at for a wanted gain_db: lowered, where needed, so that its
// loudest sample stays under -1 dBFS.
double own_loop_gain_db(const DecodedLoop& loop, double gain_db);

// Multiplies every sample by the gain, rounding and clamping to 16 bits.
void apply_gain_db(DecodedLoop& loop, double gain_db);

}  // namespace deskview
