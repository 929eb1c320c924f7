// OffsetMap.h -- offset maps for the texture-shader distortion: a grid of
// (ds, dt) offsets kept on the CPU and uploaded as a DSDT texture.
//
// MessOffsetMap is the animated map the show shares ("MessDSDT"): rings of
// offsets that change every frame, scaled by 1 - damping. Needs a current
// GL context; the DSDT format is served by the platform layer.
#pragma once

#include "resources/TextureHolder.h"

#include <GL/gl.h>

#include <vector>

class OffsetMap {
public:
    OffsetMap(int width, int height);
    virtual ~OffsetMap() = default;

    // Recomputes the map for time t (seconds or any phase) and uploads it.
    virtual void regenerate(float t) = 0;
    // Same as regenerate (the name some scenes use).
    void update(float t) { regenerate(t); }
    // Sends values to the texture again.
    void upload();

    int width, height;
    GLenum format;
    int components; // 2 for DSDT
    std::vector<float> values; // row by row, (ds, dt) pairs; 0 after construction
    TextureHolder texture{GL_TEXTURE_2D};
};

class MessOffsetMap : public OffsetMap {
public:
    MessOffsetMap(int width, int height) : OffsetMap(width, height) {}

    // One pseudo-random draw per call (the program's one sequence).
    void regenerate(float t) override;

    float jitter = 0.15f; // amplitude of the random term
    float damping = 1.0f; // offsets scale by 1 - damping; 1 gives a flat map
};
