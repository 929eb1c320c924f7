// PictureDating.cpp -- matching grabbed pictures against the reference.
#include "PictureDating.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSearch = 0.25;       // seconds either side of the music: more than any lead or lag sought
constexpr int kGuardSteps = 3;         // reference steps around the best that do not count as rivals
constexpr double kSharpness = 0.6;     // the best must be below this share of the best rival
constexpr double kLeastRival = 1.0;    // grey levels per pixel: rivals must differ at least this much

// Offset in steps (-0.5..0.5) of the true minimum from the middle of three
// distances, for a distance that grows linearly away from it (a V).
double vertexOffset(double before, double at, double after)
{
    const double rise = std::max(before, after) - at;
    if (rise <= 0.0)
        return 0.0;
    return std::clamp((before - after) / (2.0 * rise), -0.5, 0.5);
}

} // namespace

std::vector<GrabbedPicture> datePictures(const MediaContent& recording, const SoundDating& sound,
                                         const Reference& reference)
{
    const std::vector<GreyPicture>& refs = reference.video->pictures;
    const int refCount = static_cast<int>(refs.size());
    std::vector<GrabbedPicture> grabs(recording.pictures.size());
    std::vector<double> distances;
    for (size_t g = 0; g < grabs.size(); ++g) {
        GrabbedPicture& grab = grabs[g];
        grab.wall = recording.pictureTimes[g];
        grab.changed = g > 0 && pictureDistance(recording.pictures[g], recording.pictures[g - 1]) > 0;
        grab.heard = sound.musicAt(grab.wall, grab.music);
        if (!grab.heard)
            continue;
        const int lo = std::max(0, static_cast<int>(std::floor((grab.music - kSearch - reference.start) * reference.fps)));
        const int hi = std::min(refCount - 1,
                                static_cast<int>(std::ceil((grab.music + kSearch - reference.start) * reference.fps)));
        if (hi - lo < 2 * kGuardSteps + 3)
            continue;
        distances.assign(hi - lo + 1, 0.0);
        int best = 0;
        for (int i = lo; i <= hi; ++i) {
            distances[i - lo] = static_cast<double>(pictureDistance(recording.pictures[g], refs[i]));
            if (distances[i - lo] < distances[best])
                best = i - lo;
        }
        // At the window's edge the true moment may lie outside it.
        grab.candidate = reference.start + (best + lo) / reference.fps;
        if (best == 0 || best == hi - lo)
            continue;
        double rival = -1.0;
        for (int k = 0; k <= hi - lo; ++k)
            if (std::abs(k - best) > kGuardSteps && (rival < 0 || distances[k] < rival))
                rival = distances[k];
        grab.sharpness = rival > 0 ? distances[best] / rival : -1.0;
        if (rival < kLeastRival * kGreySize || distances[best] > kSharpness * rival)
            continue;
        const double steps = best + lo + vertexOffset(distances[best - 1], distances[best], distances[best + 1]);
        grab.dated = true;
        grab.show = reference.start + steps / reference.fps;
    }
    return grabs;
}
