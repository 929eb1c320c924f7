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
    // Sends values - centre to the texture again, low-passed as lowPass says.
    void upload();

    int width, height;
    GLenum format;
    int components; // 2 for DSDT
    std::vector<float> values; // row by row, (ds, dt) pairs; 0 after construction
    float centre[2] = {0, 0};  // (ds, dt) drawn as no displacement
    // Radius in texels of the low-pass applied to what upload sends (values
    // themselves are kept): 0 sends the offsets as they are; from 1 on, two
    // passes of a wrapping box filter of that radius, the result scaled back
    // to the unfiltered largest offset of each component, so the map moves
    // coherent regions as far as it moved single texels; between 0 and 1 a
    // blend of the two.
    float lowPass = 0;
    TextureHolder texture{GL_TEXTURE_2D};

private:
    std::vector<float> centred_; // what upload sends
    std::vector<float> filtered_, line_; // the low-pass's work
    void applyLowPass();
};

class MessOffsetMap : public OffsetMap {
public:
    MessOffsetMap(int width, int height) : OffsetMap(width, height) {}

    // One pseudo-random draw per call (the program's one sequence). The
    // offsets lie in [0, A]·(1 - damping), A = 2π·(r + cos 5t); centre is
    // the middle of that range, A·(1 - damping)/2, for both components.
    // Neighbouring texels of these rings differ by up to the whole range:
    // fine grain while the largest shift on screen stays within a few
    // pixels (the haze, sent as it is), per-pixel noise beyond. So lowPass
    // grows with the shift (mapLowPassFor), and a strong map moves whole
    // regions of the picture: a blast instead of speckle.
    void regenerate(float t) override;

    float jitter = 0.15f; // amplitude of the random term
    float damping = 1.0f; // offsets scale by 1 - damping; 1 gives a flat map
};

// The low-pass radius (texels of a 128-wide map stretched over 640 pixels)
// for a map whose largest shift is `pixels` screen pixels: 0 up to 3 px (the
// haze keeps its grain), then growing so that the filtered offsets vary
// over about 2π times the shift, the longest wave a shift can ride without
// folding the picture over itself.
float mapLowPassFor(float pixels);
