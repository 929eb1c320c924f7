// FrameTimes.cpp -- per-scene frame counts, totals and the longest frames.
#include "shell/FrameTimes.h"

#include <algorithm>
#include <cstdio>

namespace {

// Keeps a short list of the slowest frames, used both for each scene and for the whole run. add
// feeds a scene's totals and its list, longest merges those lists, and report formats both. The
// sort is stable, so among equal times the frame added earlier stays ahead: with 9, 8 and 7 ms
// kept, a new 8 goes behind the old one and 7 drops out.
void keepLongest(std::vector<FrameTimes::Frame>& kept, const FrameTimes::Frame& frame)
{
    kept.push_back(frame);
    std::stable_sort(kept.begin(), kept.end(),
                     [](const FrameTimes::Frame& a, const FrameTimes::Frame& b) { return a.ms > b.ms; });
    if (kept.size() > FrameTimes::kKept)
        kept.resize(FrameTimes::kKept);
}

} // namespace

void FrameTimes::add(int scene, double at, double ms)
{
    // The entry is created by its first frame, so a scene in the map has at least one frame and
    // report can divide by the count.
    Scene& s = perScene[scene];
    s.frames += 1;
    s.totalMs += ms;
    keepLongest(s.longest, {at, scene, ms});
}

std::vector<FrameTimes::Frame> FrameTimes::longest() const
{
    // Merging the short lists is enough: a frame among the run's three longest is also among the
    // three longest of its scene. On a tie the lower scene number comes first.
    std::vector<Frame> all;
    for (const auto& entry : perScene)
        for (const Frame& f : entry.second.longest)
            keepLongest(all, f);
    return all;
}

std::string FrameTimes::report() const
{
    std::string out;
    char line[256];
    for (const auto& entry : perScene) {
        const Scene& s = entry.second;
        double mean = s.totalMs / s.frames;
        // A mean of 0 ms prints 0.0 frames per second instead of dividing by it; a mean of 5 ms
        // prints 200.0.
        std::snprintf(line, sizeof line,
                      "quorvex-frames: scene %d: %d frames, %.1f frames per second (%.2f ms), longest",
                      entry.first, s.frames, mean > 0 ? 1000.0 / mean : 0.0, mean);
        out += line;
        for (size_t i = 0; i < s.longest.size(); ++i) {
            std::snprintf(line, sizeof line, "%s %.2f ms at %.3f s", i ? "," : "", s.longest[i].ms,
                          s.longest[i].at);
            out += line;
        }
        out += "\n";
    }
    std::vector<Frame> all = longest();
    if (!all.empty()) {
        out += "quorvex-frames: longest frames:";
        for (size_t i = 0; i < all.size(); ++i) {
            std::snprintf(line, sizeof line, "%s %.3f s scene %d %.2f ms", i ? "," : "", all[i].at,
                          all[i].scene, all[i].ms);
            out += line;
        }
        out += "\n";
    }
    return out;
}
