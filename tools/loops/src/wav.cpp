/*
 * Writes a float WAV in one forward pass: all sizes are computed from the first channel's length
 * before the header goes out, so nothing needs patching afterwards.
 */
#include "wav.hpp"

#include <cstdint>
#include <fstream>

namespace loops {

namespace {

// Low byte first, as RIFF requires, whatever the host's byte order.
void put16(std::ofstream& out, uint16_t v) {
    const char b[2] = {char(v & 0xff), char(v >> 8)};
    out.write(b, 2);
}

void put32(std::ofstream& out, uint32_t v) {
    const char b[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff),
                       char(v >> 24)};
    out.write(b, 4);
}

}  // namespace

std::string writeWav(const std::string& path, const Channels& channels, int rate) {
    std::ofstream out(path, std::ios::binary);
    if (!out) return "cannot open " + path;
    const uint16_t count = uint16_t(channels.size());
    const uint64_t frames = channels.front().size();
    const uint64_t bytes = frames * count * 4;
    // RIFF sizes are 32-bit, so the 64-bit sum is checked before narrowing. The 50 is "WAVE" 4,
    // fmt 26, fact 12 and the data header 8.
    if (bytes + 50 > UINT32_MAX) return "loop too long for a WAV file: " + path;
    out.write("RIFF", 4);
    put32(out, uint32_t(bytes + 50));
    out.write("WAVEfmt ", 8);
    put32(out, 18);
    put16(out, 3);  // WAVE_FORMAT_IEEE_FLOAT
    put16(out, count);
    put32(out, uint32_t(rate));
    put32(out, uint32_t(rate) * count * 4);
    put16(out, count * 4);
    put16(out, 32);
    put16(out, 0);
    out.write("fact", 4);
    put32(out, 4);
    put32(out, uint32_t(frames));
    out.write("data", 4);
    put32(out, uint32_t(bytes));
    // Sample i of channel c lands at i * count + c: in stereo, frame 3 fills slots 6 and 7.
    std::vector<float> interleaved(frames * count);
    for (uint64_t i = 0; i < frames; ++i)
        for (uint16_t c = 0; c < count; ++c) interleaved[i * count + c] = channels[c][i];
    out.write(reinterpret_cast<const char*>(interleaved.data()), std::streamsize(bytes));
    return out ? "" : "write failed: " + path;
}

}  // namespace loops
