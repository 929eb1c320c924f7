// WideLineEnds.cpp -- the diamond-exit decisions of each end of a wide line.
//
// Worked out in the rasteriser's own frame, whose rows run the other way
// from GL's window rows (so y is mirrored on the way in and out), and along
// the major axis (a y-major line is handled with x and y exchanged).
#include "platform/gles/WideLineEnds.h"

#include <cmath>
#include <utility>

namespace gles {

namespace {

float sign(float v)
{
    return v >= 0 ? 1.0f : -1.0f;
}

float fraction(float v)
{
    return v - std::floor(v);
}

} // namespace

LineEndShift wideLineEnds(float x1, float y1, float x2, float y2)
{
    LineEndShift shift;
    y1 = -y1, y2 = -y2;
    float dx = x1 - x2, dy = y1 - y2;
    const bool yMajor = !(std::fabs(dx) >= std::fabs(dy));
    if (yMajor) {
        std::swap(x1, y1);
        std::swap(x2, y2);
        std::swap(dx, dy);
    }
    if (dx == 0)
        return shift; // a line of no length: nothing to move
    const float slope = dy / dx;
    const float x1diff = x1 - std::floor(x1) - 0.5f, y1diff = y1 - std::floor(y1) - 0.5f;
    const float x2diff = x2 - std::floor(x2) - 0.5f;
    float y2diff = y2 - std::floor(y2) - 0.5f;
    if (y2diff == -0.5f && dy < 0)
        y2diff = 0.5f;

    // Is each end's pixel drawn by the diamond-exit rule?
    bool drawStart, drawEnd;
    if (std::fabs(x1diff) + std::fabs(y1diff) < 0.5f)
        drawStart = true; // the line leaves the diamond it starts in
    else if (sign(x1diff) == sign(-dx))
        drawStart = false;
    else if (sign(-y1diff) != sign(dy))
        drawStart = true;
    else {
        const float crossing = fraction(y1) + x1diff * slope;
        drawStart = crossing < 1 && crossing > 0;
    }
    if (std::fabs(x2diff) + std::fabs(y2diff) < 0.5f)
        drawEnd = false; // the line ends inside the diamond: never left
    else if (sign(x2diff) != sign(-dx))
        drawEnd = false;
    else if (sign(-y2diff) == sign(dy))
        drawEnd = true;
    else {
        const float crossing = fraction(y2) + x2diff * slope;
        drawEnd = crossing < 1 && crossing > 0;
    }
    // Would the plain parallelogram draw them?
    const bool drawnStart = sign(-x1diff) != sign(dx);
    const bool drawnEnd = sign(x2diff) == sign(-dx) || x2diff == 0;
    // Where they differ, the end moves to its pixel's edge along the line.
    const float towards = dx < 0 ? -0.5f : 0.5f;
    const float start = drawnStart != drawStart ? -x1diff + towards : 0;
    const float end = drawnEnd != drawEnd ? -x2diff + towards : 0;
    if (yMajor) {
        shift.startX = start * slope, shift.startY = start;
        shift.endX = end * slope, shift.endY = end;
    } else {
        shift.startX = start, shift.startY = start * slope;
        shift.endX = end, shift.endY = end * slope;
    }
    shift.startY = -shift.startY, shift.endY = -shift.endY;
    return shift;
}

} // namespace gles
