// ToneMp3.cpp -- the sound tests' MP3, from the synthesizer's encoder.
#include "support/ToneMp3.h"

#include "Mixer.h"
#include "Mp3File.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace testsupport {

// Synthesizes a stereo sweep, encodes it to MP3 on the first call and hands later callers the same
// bytes by reference, with a helper that puts bytes into a file.
const std::vector<uint8_t>& toneMp3()
{
    static const std::vector<uint8_t> bytes = [] {
        constexpr int kRate = 44100;
        synth::StereoBuffer pcm;
        const int frames = 3 * kRate;
        for (int i = 0; i < frames; ++i) {
            double t = double(i) / kRate;
            // Frequency is the derivative of the phase, here 200 + 300t Hz, so the left climbs
            // from 200 to 1100 Hz while the right drops from 1500 to 300 Hz.
            pcm.left.push_back(static_cast<float>(0.3 * std::sin(2 * M_PI * (200 * t + 150 * t * t))));
            pcm.right.push_back(static_cast<float>(0.3 * std::sin(2 * M_PI * (1500 * t - 200 * t * t))));
        }
        std::vector<uint8_t> out;
        std::string error;
        if (!synth::encodeMp3(pcm, 256, out, error)) ADD_FAILURE() << error;
        return out;
    }();
    return bytes;
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

} // namespace testsupport
