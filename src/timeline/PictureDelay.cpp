// PictureDelay.cpp -- the delay from the clock reading to the shown picture,
// measured per frame and predicted as a median.
#include "timeline/PictureDelay.h"

#include <algorithm>

void PictureDelay::clockRead(double wallSeconds)
{
    readAt = wallSeconds;
    drawnAt = swapAt = -1.0;
}

void PictureDelay::drawn(double wallSeconds)
{
    if (readAt >= 0.0)
        drawnAt = wallSeconds;
}

double PictureDelay::swapDue() const
{
    if (readAt < 0.0 || drawnAt < 0.0 || count == 0)
        return -1.0;
    return readAt + predicted() - medianOf(swaps, count);
}

void PictureDelay::swapStarted(double wallSeconds)
{
    if (drawnAt >= 0.0)
        swapAt = wallSeconds;
}

void PictureDelay::shown(double wallSeconds)
{
    if (readAt < 0.0)
        return;
    // The frame's own delay: the time it was held before its swap is not
    // the frame's, and counting it would keep the prediction from falling.
    const double held = drawnAt >= 0.0 && swapAt >= drawnAt ? swapAt - drawnAt : 0.0;
    const double delay = std::clamp(wallSeconds - readAt - held, 0.0, kLongest);
    delays[count % kFrames] = delay;
    swaps[count % kFrames] = swapAt >= 0.0 ? std::clamp(wallSeconds - swapAt, 0.0, delay) : 0.0;
    ++count;
    readAt = drawnAt = swapAt = -1.0;
}

double PictureDelay::medianOf(const double* values, long count)
{
    const int n = static_cast<int>(std::min<long>(count, kFrames));
    if (n == 0)
        return 0.0;
    double sorted[kFrames];
    std::copy(values, values + n, sorted);
    std::nth_element(sorted, sorted + n / 2, sorted + n);
    return sorted[n / 2];
}

double PictureDelay::predicted() const
{
    const double usual = medianOf(delays, count);
    if (count < kRecent)
        return usual;
    double recent[kRecent];
    bool longer = true, shorter = true;
    for (int i = 0; i < kRecent; ++i) {
        recent[i] = delays[(count - 1 - i) % kFrames];
        longer = longer && recent[i] > usual * kChange;
        shorter = shorter && recent[i] * kChange < usual;
    }
    return longer || shorter ? medianOf(recent, kRecent) : usual;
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
