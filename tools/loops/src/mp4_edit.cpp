/*
 * The file is patched in memory and written back at the same length. trimToLoop reads it whole,
 * findBoxes records where the relevant box bodies begin, and the fields are checked before any is
 * overwritten in place. As no box changes size, offsets stored elsewhere in the file stay valid,
 * and a failed check leaves the file on disk untouched.
 */
#include "mp4_edit.hpp"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace loops {

namespace {

constexpr size_t kAacFrame = 1024;

using Bytes = std::vector<unsigned char>;

// Reads a big-endian number; at() throws when a field runs past the end of the data.
uint64_t getBe(const Bytes& b, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | b.at(at + i);
    return v;
}

void putBe(Bytes& b, size_t at, int bytes, uint64_t v) {
    for (int i = bytes - 1; i >= 0; --i, v >>= 8) b.at(at + i) = (unsigned char)(v & 0xff);
}

// Where the fields this edit touches live; offsets of box bodies (after the header).
struct Boxes {
    // Lists rather than single offsets, so that duplicates can be noticed and refused.
    std::vector<size_t> mvhd, tkhd, elst, mdhd;
};

// Walks sibling boxes in [from, to) and descends only into the containers that lead to the wanted
// ones. A box's size includes its header.
void findBoxes(const Bytes& b, size_t from, size_t to, Boxes& found) {
    while (from + 8 <= to) {
        uint64_t size = getBe(b, from, 4);
        const std::string type(b.begin() + long(from) + 4, b.begin() + long(from) + 8);
        size_t header = 8;
        // Size 1 means that a 64-bit size follows the type; size 0 means that the box runs to the
        // end of its range.
        if (size == 1) size = getBe(b, from + 8, 8), header = 16;
        if (size == 0) size = to - from;
        // A size that can't hold its own header or leaves the range ends the scan of this level,
        // which also keeps the loop advancing.
        if (size < header || from + size > to) return;
        const size_t body = from + header;
        if (type == "moov" || type == "trak" || type == "edts" || type == "mdia")
            findBoxes(b, body, from + size, found);
        else if (type == "mvhd")
            found.mvhd.push_back(body);
        else if (type == "tkhd")
            found.tkhd.push_back(body);
        else if (type == "elst")
            found.elst.push_back(body);
        else if (type == "mdhd")
            found.mdhd.push_back(body);
        from += size;
    }
}

// Timescale and duration fields of mvhd/mdhd (same layout), by box version.
size_t timescaleAt(const Bytes& b, size_t body) {
    // Version and flags take 4 bytes, then two times of 4 or 8 bytes each: 4 + 8 = 12 or 4 + 16 =
    // 20.
    return body + (b[body] == 1 ? 20 : 12);
}
int durationWidth(const Bytes& b, size_t body) {
    return b[body] == 1 ? 8 : 4;
}

}  // namespace

size_t preContextFrames(size_t) {
    return kAacFrame;
}

std::string trimToLoop(const std::string& path, size_t preFrames, size_t loopFrames) {
    Bytes b;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) return "cannot read " + path;
        b.assign(std::istreambuf_iterator<char>(in), {});
    }
    Boxes boxes;
    findBoxes(b, 0, b.size(), boxes);
    if (boxes.mvhd.size() != 1 || boxes.tkhd.size() != 1 || boxes.elst.size() != 1 ||
        boxes.mdhd.size() != 1)
        return path + ": expected one track with one edit list";
    const size_t mvhd = boxes.mvhd[0], tkhd = boxes.tkhd[0], elst = boxes.elst[0],
                 mdhd = boxes.mdhd[0];
    // An edit's duration counts in movie units and its start in media units. Equal scales let both
    // be written as plain frame counts.
    const uint64_t movieScale = getBe(b, timescaleAt(b, mvhd), 4);
    const uint64_t mediaScale = getBe(b, timescaleAt(b, mdhd), 4);
    if (movieScale != mediaScale)
        return path + ": movie timescale must equal the sample rate (ffmpeg -movie_timescale)";
    const bool wide = b[elst] == 1;
    if (getBe(b, elst + 4, 4) != 1) return path + ": expected a single edit";
    const size_t entry = elst + 8;
    const int width = wide ? 8 : 4;
    // An entry holds the duration first, then the media time. Once trimmed with a nonzero
    // preFrames, a file no longer has 1024 here and is refused if run again.
    const uint64_t priming = getBe(b, entry + width, width);
    if (priming != kAacFrame) return path + ": unexpected encoder delay " + std::to_string(priming);

    const uint64_t mediaStart = priming + preFrames;
    const uint64_t mediaDuration = getBe(b, timescaleAt(b, mdhd) + 4, durationWidth(b, mdhd));
    if (mediaDuration < mediaStart + loopFrames)
        return path + ": the stream is shorter than the loop: " + std::to_string(mediaDuration);
    // With 1024 frames of priming and 1024 of context the loop starts at 2048, the third AAC
    // frame.
    if (mediaStart % kAacFrame != 0) return path + ": the loop must start on an AAC frame";
    // WebKitGTK also stops at the movie duration, but reads it as a position on the media
    // timeline (from the first encoded frame, not from the edit's start). Chromium and
    // ffmpeg take the edit alone. A movie duration reaching the edit's end keeps
    // WebKitGTK from cutting the loop short.
    const uint64_t movieDuration = mediaStart + loopFrames;
    putBe(b, entry, width, loopFrames);
    putBe(b, entry + width, width, mediaStart);
    putBe(b, timescaleAt(b, mvhd) + 4, durationWidth(b, mvhd), movieDuration);
    // The track header also has a track ID and a reserved field before its duration, so the offset
    // is 8 more than for the timescale in mvhd.
    putBe(b, tkhd + (b[tkhd] == 1 ? 28 : 20), b[tkhd] == 1 ? 8 : 4, movieDuration);

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return out ? "" : "cannot write " + path;
}

}  // namespace loops
