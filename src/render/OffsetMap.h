// OffsetMap.h -- offset maps for the texture-shader distortion: a grid of
// (ds, dt) offsets kept on the CPU and uploaded as a DSDT texture.
//
// MessOffsetMap is the animated map the show shares ("MessDSDT"): rings of
// offsets that change every frame, scaled by 1 - damping. Needs a current
// GL context; the DSDT format is served by the platform layer.
//
// The texture holds values less centre: the offset that counts as "no
// displacement". A map whose offsets all lie on one side of zero would
// otherwise move the whole picture by their middle as well as waver it.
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
    // Sends values - centre to the texture again.
    void upload();

    int width, height;
    GLenum format;
    int components; // 2 for DSDT
    std::vector<float> values; // row by row, (ds, dt) pairs; 0 after construction
    float centre[2] = {0, 0};  // (ds, dt) drawn as no displacement
    TextureHolder texture{GL_TEXTURE_2D};

private:
    std::vector<float> centred_; // what upload sends
};

class MessOffsetMap : public OffsetMap {
public:
    MessOffsetMap(int width, int height) : OffsetMap(width, height) {}

    // One pseudo-random draw per call (the program's one sequence). The
    // offsets lie in [0, A]·(1 - damping), A = 2π·(r + cos 5t); centre is
    // the middle of that range, A·(1 - damping)/2, for both components.
    void regenerate(float t) override;

    float jitter = 0.15f; // amplitude of the random term
    float damping = 1.0f; // offsets scale by 1 - damping; 1 gives a flat map
};
