// Soundtrack.h -- the show's MP3 decoded whole, to the sample, as the show
// decodes it: libmpg123 with gapless decoding (the encoder's padding
// removed), so sample n is music time n / rate.
#pragma once

#include <string>
#include <vector>

struct Soundtrack {
    std::vector<float> samples; // mono (the channels' mean), full scale 1
    int rate = 0;               // samples per second
};

// False (with one line said) when the file cannot be decoded.
bool decodeSoundtrack(const std::string& path, Soundtrack& out);
