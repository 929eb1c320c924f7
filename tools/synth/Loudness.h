// Loudness.h -- programme loudness as broadcasters measure it (ITU-R BS.1770:
// K-weighting filter, 400 ms blocks overlapping by 75 %, absolute gate at
// -70 LUFS and relative gate 10 LU below the ungated level), plus sample peak
// and DC offset. Used by the synthesizer to normalise the mix and by the tests
// to check the finished MP3.
#pragma once

#include <cstddef>

namespace synth {

// Integrated loudness in LUFS of a stereo signal at 'rate' Hz; -inf when
// everything is below the absolute gate.
double integratedLoudness(const float* left, const float* right, size_t frames, double rate);

struct Levels {
    double peakDb = -1e9; // largest |sample|, dBFS
    double dcLeft = 0.0;  // mean value per channel, full scale = 1
    double dcRight = 0.0;
};

Levels measureLevels(const float* left, const float* right, size_t frames);

} // namespace synth
