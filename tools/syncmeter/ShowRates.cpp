// ShowRates.cpp -- the show's frame rate from its "fps =" lines.
#include "ShowRates.h"

#include <cmath>
#include <cstdio>
#include <fstream>

namespace {
// One grab is taken every 1/60 s, and each "fps =" line stands for 100 frames.
constexpr double kGrabsPerSecond = 60.0;
constexpr double kFramesPerLine = 100.0;
}

bool ShowRates::read(const std::string& logPath, double from)
{
    std::ifstream in(logPath);
    if (!in)
        return false;
    spans.clear();
    double at = from;
    std::string line;
    while (std::getline(in, line)) {
        double fps = 0.0;
        // Lines without a positive finite rate are skipped and leave the time unmoved, so the
        // division below is defined and spans join without gaps.
        if (std::sscanf(line.c_str(), "fps = %lf", &fps) != 1 || !std::isfinite(fps) || fps <= 0.0)
            continue;
        const double end = at + kFramesPerLine / fps;
        spans.push_back({at, end, fps});
        at = end;
    }
    return true;
}

double ShowRates::earlyByMs(double showSeconds) const
{
    // The mean age is half a period, hence 500 and not 1000: at 150 frames a second, 500/60 -
    // 500/150 = 8.33 - 3.33 = 5 ms.
    for (const Span& s : spans)
        if (showSeconds >= s.begin && showSeconds < s.end)
            return s.fps > kGrabsPerSecond ? 500.0 / kGrabsPerSecond - 500.0 / s.fps : 0.0;
    return 0.0;
}
