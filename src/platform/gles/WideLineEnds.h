// WideLineEnds.h -- where the ends of a wide line go, as Mesa's desktop
// rasteriser (llvmpipe) places them.
//
// A wide line is a parallelogram of the line's width across its minor axis.
// GL's diamond-exit rule says whether the pixels holding its two ends are
// drawn; the desktop rasteriser moves each end of the parallelogram to the
// edge of that pixel, along the line, when the plain parallelogram would
// decide otherwise. Drawing the same parallelogram as two triangles gives
// the desktop's pixels.
#pragma once

namespace gles {

struct LineEndShift {
    // How far each end moves along the line, in window pixels, as (x, y).
    float startX = 0, startY = 0, endX = 0, endY = 0;
};

// The ends of the line from (x1, y1) to (x2, y2), window coordinates with
// pixel centres at .5.
LineEndShift wideLineEnds(float x1, float y1, float x2, float y2);

// The same in GLSL ES 3.00, for wide lines whose window positions only a
// vertex shader knows: `vec4 qx_wideLineEnds(vec2 start, vec2 end)` gives
// (startX, startY, endX, endY).
extern const char* const kWideLineEndsGlsl;

} // namespace gles
