// loopgen: renders Murmel's ambient loops and prepares their AAC files for seamless play.
//
//   loopgen list                        id, rate, channels, frames, pre/post context, kb/s
//   loopgen render ID OUT.wav [CTX.wav] synthesise one loop (float WAV, exact length); CTX
//                                       gets the loop with wrapped context for the encoder
//   loopgen trim FILE.m4a PRE FRAMES    point the edit list at the loop inside the context
#include <cstdio>
#include <cstdlib>
#include <string>

#include "catalogue.hpp"
#include "loudness.hpp"
#include "mp4_edit.hpp"
#include "quiet_floor.hpp"
#include "seam.hpp"
#include "wav.hpp"

namespace {

constexpr double kCeilingDb = -4.0;

int usage() {
    std::fprintf(stderr,
                 "usage: loopgen list | render ID OUT.wav [CTX.wav] | trim FILE.m4a PRE FRAMES\n");
    return 2;
}

int list() {
    for (const auto& s : loops::catalogue()) {
        const auto f = s.format();
        std::printf("%s %d %d %zu %zu %zu %d\n", s.id.c_str(), f.rate, f.channels, f.frames,
                    loops::preContextFrames(f.frames), loops::kPostContextFrames, s.aacKbps);
    }
    return 0;
}

// [last `pre` frames | the loop | first `post` frames], read around the circle.
loops::Channels withContext(const loops::Channels& loop, size_t pre, size_t post) {
    loops::Channels out;
    for (const auto& t : loop) {
        const size_t n = t.size();
        loops::Track c(pre + n + post);
        for (size_t i = 0; i < c.size(); ++i) c[i] = t[(i + n - pre % n) % n];
        out.push_back(std::move(c));
    }
    return out;
}

int render(const std::string& id, const std::string& out, const std::string& context) {
    const loops::Sound* sound = loops::findSound(id);
    if (!sound) {
        std::fprintf(stderr, "loopgen: unknown sound %s\n", id.c_str());
        return 1;
    }
    const auto format = sound->format();
    auto channels = sound->render(format);
    if (int(channels.size()) != format.channels) {
        std::fprintf(stderr, "loopgen: %s rendered %zu channels\n", id.c_str(), channels.size());
        return 1;
    }
    for (const auto& t : channels)
        if (t.size() != format.frames) {
            std::fprintf(stderr, "loopgen: %s rendered %zu frames, not %zu\n", id.c_str(), t.size(),
                         format.frames);
            return 1;
        }
    loops::startAtQuietestMoment(channels, format.rate);
    // After the rotation, so the file starts where it did: only the lulls change.
    if (sound->liftsLulls) loops::liftDeepLulls(channels, format.rate);
    const double headroom =
        loops::peakDbfs(channels) - loops::integratedLufs(channels, format.rate);
    loops::normalise(channels, format.rate, sound->fileLufs, kCeilingDb);
    auto error = loops::writeWav(out, channels, format.rate);
    if (error.empty() && !context.empty())
        error = loops::writeWav(context,
                                withContext(channels, loops::preContextFrames(format.frames),
                                            loops::kPostContextFrames),
                                format.rate);
    if (!error.empty()) {
        std::fprintf(stderr, "loopgen: %s\n", error.c_str());
        return 1;
    }
    std::printf(
        "%-12s %zu frames  %.1f LUFS  peak %.1f dBFS  (peak-to-loudness before limiting %.1f dB)\n",
        id.c_str(), format.frames, loops::integratedLufs(channels, format.rate),
        loops::peakDbfs(channels), headroom);
    return 0;
}

int trim(const std::string& path, const std::string& pre, const std::string& frames) {
    const auto error = loops::trimToLoop(path, std::stoul(pre), std::stoul(frames));
    if (!error.empty()) {
        std::fprintf(stderr, "loopgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "list" && argc == 2) return list();
    if (command == "render" && (argc == 4 || argc == 5))
        return render(argv[2], argv[3], argc == 5 ? argv[4] : "");
    if (command == "trim" && argc == 5) return trim(argv[2], argv[3], argv[4]);
    return usage();
}
