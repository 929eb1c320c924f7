// TextureShaderGlsl.h -- "!!TS1.0" texture-shader programs as GLSL ES 3.00
// fragment code, from the parse of platform/gles/TextureShaderParser.h,
// giving the pixels the desktop's ARB fragment programs give.
//
// The code is for a fragment shader of the caller's, which declares
//   in vec4 qx_col0;            the primary colour (VertexProgramGlsl.h)
//   in vec4 qx_tex0 .. qx_tex3; texture coordinates (s, t, r, q) of units 0..3
// and puts `declarations` at file scope (the samplers qx_sampler<i> of the
// sampling stages, a sampler2D each, and uniform vec4 qx_offsetMatrix[4],
// (a, b, c, d) of offset stage i: the caller sets it from `stages[i].matrix`
// when the program is made current and from glTexEnvfv's
// GL_OFFSET_TEXTURE_MATRIX_NV afterwards) and `fragmentBody` inside main().
// The body declares and sets
//   vec4 qx_stage0 .. qx_stage3;   what stage i read; vec4(0) for nop
//   vec4 qx_textureShaderColour;   qx_col0 times every sample that does not
//                                  feed an offset stage: the fragment before
//                                  fog, as the desktop computes it
// Stage i reads unit i: texture_2d samples at (s/q, t/q); offset_2d
// (texN, a, b, c, d) at (s + a ds + c dt, t + b ds + d dt), (ds, dt) the .xy
// of stage N; nop reads nothing. The rectangle forms sample a sampler2D
// holding the rectangle texture, addressed in texels (divided by its size
// here), so the caller stores rectangle textures as 2D ones of their size
// (clamped to the edge, as rectangles are). Other stage operations are
// refused with the parser's error. Pure text work: no GL calls here.
#pragma once

#include "platform/gles/TextureShaderParser.h"

#include <string>

namespace gles {

struct GlslTextureShader {
    bool ok = false;
    std::string fragmentBody;  // statements for main()
    std::string declarations;  // uniforms at file scope
    std::string error;         // one line when !ok, "ts1.0: line N: what"
    platform::TsStage stages[platform::kTsStageCount]; // as parsed
};

GlslTextureShader translateTextureShader(const std::string& ts10Text);

} // namespace gles
