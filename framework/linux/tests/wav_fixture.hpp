// Writes small 16-bit PCM WAV files for the tests of own sounds.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace facility_test {

// frames of `channels` samples, each sample(frame, channel) in -1..1.
inline void write_wav(const std::filesystem::path& path, int rate, int channels, std::size_t frames,
                      const std::function<double(std::size_t, int)>& sample) {
    // Samples are interleaved, so frame f of channel c sits at f * channels + c: in stereo, frame
    // 3 of channel 1 is element 7.
    std::vector<std::int16_t> data(frames * static_cast<std::size_t>(channels));
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            data[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<std::int16_t>(std::lround(std::clamp(sample(f, c), -1.0, 1.0) * 32767));
    const auto bytes = static_cast<std::uint32_t>(data.size() * 2);
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&out](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&out](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The size counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk and 8 of
    // the data header make 36, plus the samples.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(static_cast<std::uint16_t>(channels));
    u32(static_cast<std::uint32_t>(rate));
    // Bytes per second: 44100 frames of two 2-byte samples give 176400.
    u32(static_cast<std::uint32_t>(rate * channels * 2));
    u16(static_cast<std::uint16_t>(channels * 2));
    u16(16);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(bytes));
}

// A 1 kHz sine with its peak at peak_dbfs in every channel.
inline void write_tone(const std::filesystem::path& path, double seconds, double peak_dbfs,
                       int channels = 2, int rate = 44100) {
    // Decibels to a linear factor: 0 gives 1.0, -20 gives 0.1. Above 0 the clamp in write_wav
    // flattens the peaks.
    const double amplitude = std::pow(10.0, peak_dbfs / 20);
    write_wav(path, rate, channels, static_cast<std::size_t>(seconds * rate),
              [amplitude, rate](std::size_t f, int) {
                  return amplitude *
                         std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(f) / rate);
              });
}

}  // namespace facility_test
