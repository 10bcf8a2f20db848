// The 18 loops: format of each file and the function that synthesises it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "dsp.hpp"

namespace loops {

struct LoopFormat {
    int rate;
    int channels;
    size_t frames;
    double seconds() const { return double(frames) / rate; }
};

// A rendered loop: one track per channel, each exactly `frames` long.
using Channels = std::vector<Track>;
using Renderer = Channels (*)(const LoopFormat&);

struct Sound {
    std::string id;
    int rate;
    int channels;
    int milliseconds;
    double defaultVolume;
    double fileLufs;  // integrated loudness the file is normalised to
    int aacKbps;      // AAC bit rate of the shipped file
    Renderer render;
    // Whether the pauses where every layer rests at once are lifted to the loop's usual
    // quiet (see quiet_floor.hpp).
    bool liftsLulls = false;
    LoopFormat format() const {
        // frames = round(length x rate), computed exactly in integers
        return {rate, channels, size_t((int64_t(milliseconds) * rate + 500) / 1000)};
    }
};

const std::vector<Sound>& catalogue();
const Sound* findSound(const std::string& id);

// Renderers, grouped by family in sounds_*.cpp.
Channels renderStream(const LoopFormat&);
Channels renderFire(const LoopFormat&);
Channels renderRain(const LoopFormat&);
Channels renderWind(const LoopFormat&);
Channels renderWaves(const LoopFormat&);
Channels renderForest(const LoopFormat&);
Channels renderNight(const LoopFormat&);
Channels renderThunder(const LoopFormat&);
Channels renderTrain(const LoopFormat&);
Channels renderFlight(const LoopFormat&);
Channels renderKeyboard(const LoopFormat&);
Channels renderGlassFruit(const LoopFormat&);
Channels renderCafe(const LoopFormat&);
Channels renderPinkNoise(const LoopFormat&);
Channels renderWhiteNoise(const LoopFormat&);
Channels renderBrownNoise(const LoopFormat&);
Channels renderLeaves(const LoopFormat&);
Channels renderDripping(const LoopFormat&);

}  // namespace loops
