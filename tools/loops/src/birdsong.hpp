// Birdsong: syllables (frequency sweeps, trills, whistles with a few harmonics)
// grouped into phrases the way a few common woodland songs are built.
#pragma once

#include <vector>

#include "dsp.hpp"

namespace loops {

struct Syllable {
    double start, length;          // seconds into the phrase
    double f0, f1, curve;          // pitch sweep f0 -> f1 along u^curve
    double fmHz = 0, fmDepth = 0;  // fast frequency modulation (trill, warble)
    double level = 1;
};
using Phrase = std::vector<Syllable>;

enum class Song { Thrush, Blackbird, Chaffinch, Wren, Tit, Chiffchaff, Robin, Dove };

// One phrase of the given kind of song, varied on every call as a bird varies it.
Phrase composePhrase(Song song, Rng& rng);

// Renders a phrase; `harmonics` is the level of the second partial (the third at a third
// of it), `pitch` scales every frequency.
Track singPhrase(const Phrase& phrase, double rate, double pitch, double harmonics);

}  // namespace loops
