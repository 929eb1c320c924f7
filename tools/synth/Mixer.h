// Mixer.h -- plays an arrangement through the voices into a stereo mix:
// per instrument a sidechain duck under the kick and sends to the shared
// delay and reverb; then the master: DC/subsonic high-pass, loudness
// normalisation to the score's target and the peak limiter.
//
// Instrument settings read here: duck (0..1, how far the kick pushes it down),
// delay and reverb (send levels, linear). Kick instruments drive the duck
// unless they say trigger=0.
#pragma once

#include "Arrangement.h"
#include "Score.h"

#include <string>
#include <vector>

namespace synth {

struct StereoBuffer {
    std::vector<float> left, right; // full scale = 1
    size_t frames() const { return left.size(); }
};

// Fails with a message when an instrument has an unknown kind.
bool mixArrangement(const Score& score, const Arrangement& arrangement, StereoBuffer& out, std::string& error);

struct MasterReport {
    double gainDb = 0.0;     // gain applied before the limiter
    double loudness = 0.0;   // LUFS after mastering
    double peakDb = 0.0;     // dBFS after mastering
};

// Brings the mix to 'targetLufs' with peaks at or below 'ceilingDb'.
MasterReport master(StereoBuffer& mix, float targetLufs, float ceilingDb);

} // namespace synth
