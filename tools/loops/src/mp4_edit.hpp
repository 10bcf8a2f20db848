// Rewrites the edit list of a single-track AAC .m4a written by ffmpeg so that players
// present exactly the loop out of an encoding that carries wrapped context around it.
#pragma once

#include <cstddef>
#include <string>

namespace loops {

// Frames of the loop's tail encoded before its start: one AAC frame, so the loop starts
// on a frame boundary after a frame of real material. WebKitGTK decodes from the frame
// holding the edit's start without the frame before it, which garbles that first frame;
// starting on a boundary leaves nothing (or one nearly exact sample) of it in the loop.
size_t preContextFrames(size_t loopFrames);
// The loop's head encoded after its end, so the last frames are coded like any others.
constexpr size_t kPostContextFrames = 2048;

// The file holds pre + loop + post frames after the encoder's priming. Points the edit list at
// the loop (media time priming + pre, duration loopFrames) and sets the movie and track
// durations for WebKitGTK. Returns an error message, empty on success.
std::string trimToLoop(const std::string& path, size_t preFrames, size_t loopFrames);

}  // namespace loops
