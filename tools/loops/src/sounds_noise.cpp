// Pink, white and brown noise: white Gaussian noise on the circle, coloured by a
// circular linear-phase FIR, so the spectra are exact and the loops have no seam.
#include "catalogue.hpp"

namespace loops {

namespace {

// Long kernels: the slopes must hold down to 40 Hz.
constexpr size_t kNoiseTaps = 1 << 17;

Channels colouredNoise(const LoopFormat& f, uint64_t seed, double (*mag)(double)) {
    Rng rng(seed);
    Channels out;
    for (int c = 0; c < f.channels; ++c)
        out.push_back(shapedNoise(f.frames, f.rate, rng, mag, kNoiseTaps));
    return out;
}

}  // namespace

Channels renderPinkNoise(const LoopFormat& f) {
    // -3 dB per octave; a gentle 12 Hz high-pass keeps the sub-audible end bounded.
    return colouredNoise(f, 0x5049ull, [](double hz) {
        return hz <= 0 ? 0.0 : highpassMag(hz, 12.0) / std::sqrt(hz / 1000.0);
    });
}

Channels renderWhiteNoise(const LoopFormat& f) {
    Rng rng(0x5748ull);
    return {whiteNoise(f.frames, rng)};
}

Channels renderBrownNoise(const LoopFormat& f) {
    // -6 dB per octave above a 20 Hz high-pass, so the level does not drift.
    return colouredNoise(f, 0x4252ull, [](double hz) {
        return hz <= 0 ? 0.0 : highpassMag(hz, 20.0) / (hz / 100.0);
    });
}

}  // namespace loops
