// OffsetMap.cpp -- DSDT offset maps and the animated rings of MessOffsetMap.
#include "render/OffsetMap.h"

#include "model/MathHelpers.h"
#include "model/Random.h"
#include "platform/glext/NvidiaGl.h"
#include "render/DsdtEffect.h"

#include <algorithm>
#include <cmath>

OffsetMap::OffsetMap(int width, int height)
    : width(width), height(height), format(GL_DSDT_NV), components(format == GL_DSDT_NV ? 2 : 3),
      values(static_cast<size_t>(components) * width * height, 0.0f)
{
    texture.bind();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, format, GL_FLOAT, values.data());
}

void OffsetMap::upload()
{
    texture.bind();
    const float* data = values.data();
    if (centre[0] != 0 || centre[1] != 0 || lowPass > 0) {
        centred_.resize(values.size());
        for (size_t k = 0; k + 1 < values.size(); k += 2) {
            centred_[k] = values[k] - centre[0];
            centred_[k + 1] = values[k + 1] - centre[1];
        }
        if (lowPass > 0 && components == 2)
            applyLowPass();
        data = centred_.data();
    }
    glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, format, GL_FLOAT, data);
}

namespace {

// One pass of a box filter of radius r along a line of n (ds, dt) pairs
// `stride` floats apart, wrapping round as the texture repeats (r < n). The
// line is copied with r pairs of wrap on each side, so the running sums need
// no index arithmetic.
void boxLine(float* first, int n, int stride, int r, std::vector<float>& line)
{
    line.resize(size_t(n + 2 * r) * 2);
    for (int i = -r; i < n + r; ++i) {
        const int from = (i + n) % n;
        line[size_t(i + r) * 2] = first[size_t(from) * stride];
        line[size_t(i + r) * 2 + 1] = first[size_t(from) * stride + 1];
    }
    const float scale = 1.0f / float(2 * r + 1);
    float sumS = 0, sumT = 0;
    for (int d = 0; d < 2 * r + 1; ++d) {
        sumS += line[size_t(d) * 2];
        sumT += line[size_t(d) * 2 + 1];
    }
    const float* out = line.data();
    const float* in = line.data() + size_t(2 * r + 1) * 2;
    for (int i = 0; i < n; ++i) {
        first[size_t(i) * stride] = sumS * scale;
        first[size_t(i) * stride + 1] = sumT * scale;
        if (i + 1 < n) {
            sumS += in[0] - out[0];
            sumT += in[1] - out[1];
            in += 2;
            out += 2;
        }
    }
}

} // namespace

void OffsetMap::applyLowPass()
{
    const int r = std::min(int(std::max(lowPass, 1.0f)), std::min(width, height) / 2 - 1);
    if (r < 1)
        return;
    filtered_ = centred_;
    for (int pass = 0; pass < 2; ++pass) {
        for (int j = 0; j < height; ++j)
            boxLine(&filtered_[size_t(j) * width * 2], width, 2, r, line_);
        for (int i = 0; i < width; ++i)
            boxLine(&filtered_[size_t(i) * 2], height, width * 2, r, line_);
    }
    // Back to the unfiltered reach, component by component.
    float rawPeak[2] = {0, 0}, peak[2] = {0, 0};
    for (size_t k = 0; k + 1 < centred_.size(); k += 2)
        for (int c = 0; c < 2; ++c) {
            rawPeak[c] = std::max(rawPeak[c], std::fabs(centred_[k + c]));
            peak[c] = std::max(peak[c], std::fabs(filtered_[k + c]));
        }
    float scale[2];
    for (int c = 0; c < 2; ++c)
        scale[c] = peak[c] > 1e-6f * rawPeak[c] && peak[c] > 0 ? rawPeak[c] / peak[c] : 1;
    const float share = std::min(lowPass, 1.0f);
    for (size_t k = 0; k + 1 < centred_.size(); k += 2)
        for (int c = 0; c < 2; ++c)
            centred_[k + c] += share * (filtered_[k + c] * scale[c] - centred_[k + c]);
}

float mapLowPassFor(float pixels)
{
    const float haze = 3.0f; // px: up to here the map is sent as it is
    if (!(pixels > haze))
        return 0;
    // Over the next 3 px the filtered map takes over (lowPass 0..1); beyond,
    // radius r texels makes waves of about 2·(2r + 1) texels, 10 px each
    // along a row: long enough, at 2π times the shift, from r = 0.314 px - 0.5.
    if (pixels < 2 * haze)
        return (pixels - haze) / haze;
    return std::max(1.0f, 0.314f * pixels - 0.5f);
}

void MessOffsetMap::regenerate(float t)
{
    const float r = randomInRange(0, jitter);
    const float a = static_cast<float>(2.0f * (r + std::cos(5.0f * t)) * 3.14159);
    const float m = 1.0f - damping;
    const float t2 = 2.0f * t, t3 = 3.0f * t;
    // Each texel's phase depends on the texel before, so the loop is one long
    // dependency chain; the three per-texel maps are written with their
    // constants folded (mapRange(x, 0, 1.4142135, 0, 3.14159) = x · 3.14159 /
    // 1.4142135, mapRange(c, -1, 1, 0, A) = (c + 1) · A / 2), which keeps two
    // divisions off that chain.
    const float ringScale = 3.14159f / 1.4142135f, halfA = a / 2;
    size_t k = 0;
    float carry = 0; // the V of the texel before, across rows too
    for (int j = 0; j < height; ++j) {
        // The width, not the height, sets the row scale.
        const float y = mapRange(static_cast<float>(j), 0, static_cast<float>(width - 1), -1, 1);
        const float y2 = y * y;
        for (int i = 0; i < width; ++i) {
            const float ring = std::sqrt(carry * carry + y2) * ringScale;
            const float u = (std::cos(t2 + ring) + 1) * halfA;
            const float v = (std::sin(t3 + ring) + 1) * halfA;
            values[k] = (i == width - 1) ? 0.0f : m * u;
            values[k + 1] = m * v;
            k += 2;
            carry = v;
        }
    }
    // U and V run over [0, A] (or [A, 0]): the picture wavers about its
    // place instead of sliding by half the range as A swings with cos 5t.
    centre[0] = centre[1] = m * halfA;
    lowPass = mapLowPassFor(kDsdtPixelsPerMapUnit * std::fabs(m * halfA));
    upload();
}
