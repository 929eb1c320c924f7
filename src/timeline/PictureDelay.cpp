// PictureDelay.cpp -- the delay from the clock reading to the shown picture,
// measured per frame and predicted as a median.
#include "timeline/PictureDelay.h"

#include <algorithm>

void PictureDelay::clockRead(double wallSeconds)
{
    readAt = wallSeconds;
}

void PictureDelay::shown(double wallSeconds)
{
    if (readAt < 0.0)
        return;
    const double delay = std::clamp(wallSeconds - readAt, 0.0, kLongest);
    delays[count % kFrames] = delay;
    ++count;
    readAt = -1.0;
}

double PictureDelay::predicted() const
{
    const int n = static_cast<int>(std::min<long>(count, kFrames));
    if (n == 0)
        return 0.0;
    double sorted[kFrames];
    std::copy(delays, delays + n, sorted);
    std::nth_element(sorted, sorted + n / 2, sorted + n);
    return sorted[n / 2];
}

void PictureDelay::reset()
{
    *this = PictureDelay();
}

PictureDelay& pictureDelay()
{
    static PictureDelay delay;
    return delay;
}
