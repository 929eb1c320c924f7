// Score.h -- compiles a score (the readable description of an animation:
// characters, layers with key-frames, frame commands; see README.md) into an
// uncompressed SWF file with SwfWriter.
#pragma once

#include "SwfWriter.h"

#include <string>

namespace swfauthor {

// On a fault returns false and sets `error` to "line N: what is wrong".
bool compileScore(const std::string& score, Bytes& swf, std::string& error);

} // namespace swfauthor
