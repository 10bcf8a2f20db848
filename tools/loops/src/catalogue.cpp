#include "catalogue.hpp"

#include <cmath>

namespace loops {

namespace {

// Every loop played at its default volume lands here (EBU R128 integrated).
constexpr double kMixLufs = -26.0;
// White noise is played at 0.1; matching the others would need a file hotter than its
// peaks allow, so it sits lower in the mix, as noises may.
constexpr double kWhiteNoiseLufs = -14.0;

// All 18 files together stay well under 25 MB at these rates.
int defaultKbps(int rate, int channels) {
    return channels == 1 || rate <= 24000 ? 64 : 96;
}

Sound sound(const char* id, int rate, int channels, int ms, double volume, Renderer r) {
    return {id,
            rate,
            channels,
            ms,
            volume,
            kMixLufs - 20.0 * std::log10(volume),
            defaultKbps(rate, channels),
            r};
}

}  // namespace

const std::vector<Sound>& catalogue() {
    static const std::vector<Sound> sounds = [] {
        std::vector<Sound> s = {
            sound("stream", 44100, 2, 113453, 0.5, renderStream),
            sound("fire", 44100, 2, 125434, 0.5, renderFire),
            sound("rain", 44100, 2, 149908, 0.5, renderRain),
            sound("wind", 44100, 2, 73468, 0.5, renderWind),
            sound("waves", 44100, 2, 98685, 0.5, renderWaves),
            sound("forest", 24000, 2, 115200, 0.5, renderForest),
            sound("night", 24000, 2, 172587, 0.5, renderNight),
            sound("thunder", 44100, 2, 157338, 0.5, renderThunder),
            sound("train", 48000, 2, 66539, 0.5, renderTrain),
            sound("flight", 24000, 2, 60075, 0.5, renderFlight),
            sound("keyboard", 44100, 2, 185435, 0.5, renderKeyboard),
            sound("glass-fruit", 44100, 2, 8034, 0.5, renderGlassFruit),
            sound("cafe", 48000, 2, 131029, 0.5, renderCafe),
            sound("pink-noise", 44100, 1, 41192, 0.5, renderPinkNoise),
            sound("white-noise", 44100, 1, 90023, 0.1, renderWhiteNoise),
            sound("brown-noise", 44100, 1, 90023, 0.7, renderBrownNoise),
            sound("leaves", 48000, 2, 66731, 0.5, renderLeaves),
            sound("dripping", 48000, 2, 89856, 0.5, renderDripping),
        };
        for (auto& x : s) {
            if (x.id == "white-noise") x.fileLufs = kWhiteNoiseLufs;
            // Sharp attacks over silence: at 96 kb/s the encoder overshoots them by 3 dB.
            if (x.id == "dripping" || x.id == "keyboard" || x.id == "glass-fruit" || x.id == "fire")
                x.aacKbps = 128;
            // Keeps the decoded noise spectra within 1 dB of their slopes.
            if (x.id.ends_with("-noise")) x.aacKbps = 96;
            // The birds all pausing at once, a fire burning low between flickers, a gap
            // between flurries of leaves: deep holes under their ordinary quiet.
            if (x.id == "forest" || x.id == "fire" || x.id == "leaves" || x.id == "night")
                x.liftsLulls = true;
        }
        return s;
    }();
    return sounds;
}

const Sound* findSound(const std::string& id) {
    for (const auto& s : catalogue())
        if (s.id == id) return &s;
    return nullptr;
}

}  // namespace loops
