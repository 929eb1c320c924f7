// Mp3File.h -- MP3 encoding with libmp3lame and reference decoding with
// libmpg123. The encoder writes a LAME info tag in the first frame, which
// records the encoder delay and padding; a gapless decoder (libmpg123 by
// default) uses it to return exactly the encoded samples, so sample 0 of the
// decoded stream is sample 0 of the mix.
#pragma once

#include "Mixer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace synth {

// Constant bit rate, joint stereo, 44.1 kHz. Returns false with a message on
// an encoder fault.
bool encodeMp3(const StereoBuffer& pcm, int bitrateKbps, std::vector<uint8_t>& out, std::string& error);

// Decodes a whole MP3 held in memory to float stereo, gapless. Returns false
// with a message when the bytes are not a 44.1 kHz stereo MP3.
bool decodeMp3(const uint8_t* data, size_t size, StereoBuffer& out, std::string& error);

} // namespace synth
