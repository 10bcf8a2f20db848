// A single water drop falling into a pool: the impact and the bubble it traps.
#pragma once

#include "dsp.hpp"

namespace loops {

struct DropShape {
    double bubbleHz;      // Minnaert resonance of the trapped bubble (its radius)
    double rise;          // how far the pitch climbs as the bubble nears the surface
    double decaySeconds;  // bubble damping
    double bubble;        // bubble level; 0 = a splash without a bubble
    double click;         // level of the broadband impact
};

// The impact is a sub-millisecond broadband click; the bubble a damped sine whose
// pitch rises as it reaches the surface, with a weak partial from its shape.
Track waterDrop(double rate, Rng& rng, const DropShape& shape);

}  // namespace loops
