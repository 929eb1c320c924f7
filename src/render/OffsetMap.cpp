// OffsetMap.cpp -- DSDT offset maps and the animated rings of MessOffsetMap.
#include "render/OffsetMap.h"

#include "model/MathHelpers.h"
#include "model/Random.h"
#include "platform/glext/NvidiaGl.h"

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
    if (centre[0] != 0 || centre[1] != 0) {
        centred_.resize(values.size());
        for (size_t k = 0; k + 1 < values.size(); k += 2) {
            centred_[k] = values[k] - centre[0];
            centred_[k + 1] = values[k + 1] - centre[1];
        }
        data = centred_.data();
    }
    glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, format, GL_FLOAT, data);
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
    upload();
}
