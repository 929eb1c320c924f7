// ToneMp3.h -- the sound tests' MP3: three seconds encoded by the
// synthesizer library, a rising tone on the left and a falling one on the
// right, so that every position in it is unique.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// The MP3's bytes (made once per test process).
const std::vector<uint8_t>& toneMp3();
// Writes `bytes` to the file `path`.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace testsupport
