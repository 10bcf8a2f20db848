// The ambient mixer facility.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stop_token>

#include "../core/command_router.hpp"
#include "../core/decoded_loop.hpp"
#include "../core/result.hpp"

namespace deskview {

class App;

// Decodes a sound file on the app's blocking pool; a stop on its token means nobody wants the
// loop any more.
using LoopDecoder =
    std::function<Result<DecodedLoop>(std::span<const std::uint8_t> encoded, std::stop_token stop)>;
// The most sound files the mixer holds decoded or decoding at once, every loop the page offers
// (the 18 built-in ones and up to 100 own sounds); a load of one more is refused.
inline constexpr std::size_t kMixerLoopsHeld = 18 + 100;
// A running output costs the sound server and us a steady share of a core even when it plays
// silence, so the mixer releases it once every voice has been silent this long, and starts it
// again with the next audible voice. Long enough for a mute's glide to have ended.
inline constexpr std::chrono::milliseconds kMixerIdleAfter{3000};
// A file whose loops have all been off (no voice, or a voice at gain 0) this long gives its
// samples back, and so does every such file at once when the system warns of low memory. Its
// ids stay loaded for the page: the next play that can be heard decodes the file again and
// starts its voice once the samples are back.
inline constexpr std::chrono::milliseconds kMixerReleaseAfter{std::chrono::minutes(2)};

// mixer|load, unload, play, stop, gain, close: loops of the app's assets, and with a src of
// "own:<id>" the user's own sounds (see sounds_facility.hpp), decoded into memory and mixed
// natively into one audio output. It belongs to the page that drives it: when that page starts
// loading a new document or the app ends, the mixer closes (voices stopped, loops freed, output
// torn down). Without a decoder the mixer decodes with GStreamer; tests give one that loads without
// decoding real files.
Result<Operations> install_mixer(App& app, LoopDecoder decode = {},
                                 std::size_t loops_held = kMixerLoopsHeld,
                                 std::chrono::milliseconds idle_after = kMixerIdleAfter,
                                 std::chrono::milliseconds release_after = kMixerReleaseAfter);

}  // namespace deskview
