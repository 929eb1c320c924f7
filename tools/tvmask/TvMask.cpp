// TvMask.cpp -- the mask, pixel by pixel.
#include "TvMask.h"

#include <algorithm>
#include <cmath>

namespace tvmask {

namespace {

constexpr float kWhite = 0.98f;         // the mask's brightest value
constexpr float kScanlineDepth = 0.10f; // how much the dark part of a line takes
constexpr float kScanlinePeriod = 3.0f; // pixels
constexpr float kVignette = 0.16f;      // darkening towards the far corners
constexpr float kCornerRadius = 40.0f;  // pixels
constexpr float kCornerSoftness = 10.0f;
constexpr float kCornerDark = 0.05f;    // what is left outside the rounded frame

float smoothstep(float edge0, float edge1, float x)
{
    float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

} // namespace

float maskAt(int x, int y)
{
    const float px = x + 0.5f, py = y + 0.5f;
    // Soft scanlines: a sine-squared dip once per period.
    const float phase = 3.14159265f * py / kScanlinePeriod;
    const float scan = 1 - kScanlineDepth * std::sin(phase) * std::sin(phase);
    // Vignette over the ellipse through the corners.
    const float dx = (px - kWidth * 0.5f) / (kWidth * 0.5f), dy = (py - kHeight * 0.5f) / (kHeight * 0.5f);
    const float r2 = (dx * dx + dy * dy) * 0.5f; // 1 at the corners
    const float vignette = 1 - kVignette * r2 * r2;
    // Rounded frame: distance outside a rectangle shrunk by the radius.
    const float qx = std::max(std::abs(px - kWidth * 0.5f) - (kWidth * 0.5f - kCornerRadius), 0.0f);
    const float qy = std::max(std::abs(py - kHeight * 0.5f) - (kHeight * 0.5f - kCornerRadius), 0.0f);
    const float outside = std::sqrt(qx * qx + qy * qy) - kCornerRadius; // > 0 outside the frame
    const float frame = kCornerDark + (1 - kCornerDark) * (1 - smoothstep(0, kCornerSoftness, outside));
    return kWhite * scan * vignette * frame;
}

imagekit::Canvas drawMask()
{
    imagekit::Canvas canvas(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            float v = maskAt(x, y);
            canvas.at(x, y) = {v, v, v, 1};
        }
    return canvas;
}

} // namespace tvmask
