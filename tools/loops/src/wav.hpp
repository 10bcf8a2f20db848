// 32-bit float WAV output.
#pragma once

#include <string>

#include "catalogue.hpp"

namespace loops {

// Writes interleaved IEEE-float samples; returns an error message, empty on success.
std::string writeWav(const std::string& path, const Channels& channels, int rate);

}  // namespace loops
