// StretchOffset.cpp -- the least summed distance over a common offset.
#include "StretchOffset.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kRangeMs = 150;   // offsets searched either side of the music
constexpr int kGuardMs = 25;    // offsets this close to the least do not count as rivals

} // namespace

// Adds up, for each whole millisecond of offset, how unlike the reference the new pictures are,
// then takes the offset with the least sum. It needs `grabs` to run parallel to
// `recording.pictures`, as the same index is used for both.
StretchOffset stretchOffset(const MediaContent& recording, const std::vector<GrabbedPicture>& grabs,
                            const Reference& reference, double begin, double end)
{
    const std::vector<GreyPicture>& refs = reference.video->pictures;
    const int refCount = static_cast<int>(refs.size());
    std::vector<double> sums(2 * kRangeMs + 1, 0.0);
    std::vector<double> distances;
    StretchOffset out;
    for (size_t g = 0; g < grabs.size(); ++g) {
        const GrabbedPicture& grab = grabs[g];
        // A repeated grab would count its picture twice, and without music heard there is no
        // moment to measure the offset from.
        if (!grab.heard || !grab.changed || grab.music < begin || grab.music >= end)
            continue;
        const double first = (grab.music - kRangeMs * 0.001 - reference.start) * reference.fps;
        const int lo = static_cast<int>(std::floor(first));
        // One picture beyond the window, so that the interpolation below has a right-hand
        // neighbour at the last offset.
        const int hi = static_cast<int>(std::ceil((grab.music + kRangeMs * 0.001 - reference.start) * reference.fps)) + 1;
        // A picture whose window is cut short by the reference's ends is left out whole; otherwise
        // some offsets would sum fewer pictures and look better for it.
        if (lo < 0 || hi >= refCount)
            continue;
        distances.resize(hi - lo + 1);
        double mean = 0.0;
        for (int i = lo; i <= hi; ++i)
            mean += distances[i - lo] = static_cast<double>(pictureDistance(recording.pictures[g], refs[i]));
        mean /= distances.size();
        if (mean <= 0.0)
            continue;
        // Each picture weighs the same, whatever its contrast.
        for (int k = 0; k <= 2 * kRangeMs; ++k) {
            // Position of this offset among the distances, in reference steps. With start 0, 120
            // fps and music at 10.005 s, `lo` is 1182; at k = 150 (offset 0) this is 1200.6 - 1182
            // = 18.6, so distances 18 and 19 are mixed 0.4 to 0.6.
            const double at = (grab.music + (k - kRangeMs) * 0.001 - reference.start) * reference.fps - lo;
            const int i = std::clamp(static_cast<int>(at), 0, hi - lo - 1);
            const double f = at - i;
            sums[k] += (distances[i] * (1.0 - f) + distances[i + 1] * f) / mean;
        }
        ++out.pictures;
    }
    if (out.pictures == 0)
        return out;
    const int best = static_cast<int>(std::min_element(sums.begin(), sums.end()) - sums.begin());
    double rival = -1.0;
    for (int k = 0; k <= 2 * kRangeMs; ++k)
        if (std::abs(k - best) >= kGuardMs && (rival < 0 || sums[k] < rival))
            rival = sums[k];
    out.depth = rival > 0 ? 1.0 - sums[best] / rival : 0.0;
    double offset = best;
    // A least sum at either end may still be falling outside the range, so it is reported in `ms`
    // but not marked as found.
    if (best > 0 && best < 2 * kRangeMs) {
        // A parabola through the least and its neighbours, to a fraction of a millisecond.
        const double a = sums[best - 1], b = sums[best], c = sums[best + 1];
        const double curve = a - 2 * b + c;
        if (curve > 0)
            offset += std::clamp(0.5 * (a - c) / curve, -0.5, 0.5);
        out.found = true;
    }
    // Index 0 stands for -150 ms, so index 150 means no offset.
    out.ms = offset - kRangeMs;
    return out;
}
