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

// Line for line the function above.
const char* const kWideLineEndsGlsl = R"(
float qx_sign(float v) { return v >= 0.0 ? 1.0 : -1.0; }
vec4 qx_wideLineEnds(vec2 p1, vec2 p2)
{
    p1.y = -p1.y; p2.y = -p2.y;
    float dx = p1.x - p2.x, dy = p1.y - p2.y;
    bool yMajor = !(abs(dx) >= abs(dy));
    if (yMajor) { p1 = p1.yx; p2 = p2.yx; float t = dx; dx = dy; dy = t; }
    if (dx == 0.0) return vec4(0.0);
    float slope = dy / dx;
    float x1diff = p1.x - floor(p1.x) - 0.5, y1diff = p1.y - floor(p1.y) - 0.5;
    float x2diff = p2.x - floor(p2.x) - 0.5, y2diff = p2.y - floor(p2.y) - 0.5;
    if (y2diff == -0.5 && dy < 0.0) y2diff = 0.5;
    bool drawStart, drawEnd;
    if (abs(x1diff) + abs(y1diff) < 0.5) drawStart = true;
    else if (qx_sign(x1diff) == qx_sign(-dx)) drawStart = false;
    else if (qx_sign(-y1diff) != qx_sign(dy)) drawStart = true;
    else { float c = fract(p1.y) + x1diff * slope; drawStart = c < 1.0 && c > 0.0; }
    if (abs(x2diff) + abs(y2diff) < 0.5) drawEnd = false;
    else if (qx_sign(x2diff) != qx_sign(-dx)) drawEnd = false;
    else if (qx_sign(-y2diff) == qx_sign(dy)) drawEnd = true;
    else { float c = fract(p2.y) + x2diff * slope; drawEnd = c < 1.0 && c > 0.0; }
    bool drawnStart = qx_sign(-x1diff) != qx_sign(dx);
    bool drawnEnd = qx_sign(x2diff) == qx_sign(-dx) || x2diff == 0.0;
    float towards = dx < 0.0 ? -0.5 : 0.5;
    float s = drawnStart != drawStart ? -x1diff + towards : 0.0;
    float e = drawnEnd != drawEnd ? -x2diff + towards : 0.0;
    vec4 shift = yMajor ? vec4(s * slope, s, e * slope, e) : vec4(s, s * slope, e, e * slope);
    return vec4(shift.x, -shift.y, shift.z, -shift.w);
}
)";

} // namespace gles
