// FrameRun.h -- runs quorvex-frames from the build folder, as the show runs,
// and reads the pictures it writes. For tests that check scenes by their
// pictures at given timeline times.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct FrameRun {
    int status = -1;     // the tool's exit status; -1 when it did not exit normally
    std::string output;  // standard output and standard error together
};

// Runs `quorvex-frames <arguments>` (arguments as on a shell command line).
FrameRun runFrameTool(const std::string& arguments);

// A fresh, empty folder for one test's pictures, in the temporary folder;
// it is removed with everything in it when the test program ends.
std::string freshFolder(const std::string& name);

// RGBA pixels of a PNG file, top row first; empty when it cannot be read.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};
Picture readPngFile(const std::string& path);

// The picture shrunk by a whole factor, each pixel the rounded mean of
// factor x factor.
Picture areaAverage(const Picture& full, int factor);

// How far two pictures of one size are apart: the mean absolute difference
// over the colour channels, and the share of pixels with a channel more
// than farLevels off.
struct Agreement {
    double meanLevels = 0;
    double farShare = 0;
};
Agreement compare(const Picture& a, const Picture& b, int farLevels);

} // namespace testsupport
