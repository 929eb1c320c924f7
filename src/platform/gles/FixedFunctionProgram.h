// FixedFunctionProgram.h -- GLSL ES 3.00 programs that do what GL 1.x's fixed
// function does for one combination of state: transform, lighting, texture
// coordinate generation and matrices, texture environments over up to four
// units, colour sum, fog and the alpha test.
//
// The key holds only what changes the program's text; values (matrices,
// colours, fog distances) are uniforms. Attribute locations are fixed
// (kAttrib*), matching StreamVertex.
#pragma once

#include "platform/gles/EsState.h"

#include <string>

namespace gles {

enum AttribLocation {
    kAttribPosition = 0,
    kAttribColour,
    kAttribSecondary,
    kAttribNormal,
    kAttribFogCoord,
    kAttribOffset,
    kAttribTexCoord0, // then one per unit
};

// How a unit's texture supplies colour and alpha (GL's base formats).
enum class TextureBase : unsigned char { Rgba, Rgb, Alpha, Luminance, LuminanceAlpha, Intensity };

struct UnitKey {
    unsigned char target = 0; // 0 off, 1 2D, 2 rectangle (texel coordinates)
    TextureBase base = TextureBase::Rgba;
    GLenum envMode = GL_MODULATE;
    GLenum combineRgb = 0, combineAlpha = 0; // when envMode is GL_COMBINE
    GLenum sourceRgb[3] = {}, sourceAlpha[3] = {}, operandRgb[3] = {}, operandAlpha[3] = {};
    unsigned char texGen = 0;       // bit i: coordinate i (S, T, R, Q) generated
    unsigned char texGenObject = 0; // bit i: object linear rather than eye linear
    bool shadow = false;            // a depth texture compared with r/q (sampler2DShadow)
};

struct ProgramKey {
    UnitKey unit[kTextureUnits];
    bool lighting = false;
    unsigned char lights = 0; // bit i: light i on
    unsigned char lightPositional = 0, lightSpot = 0; // bit i: w != 0, cutoff != 180
    bool colourMaterial = false;
    GLenum colourMaterialMode = GL_AMBIENT_AND_DIFFUSE;
    bool twoSide = false, normalize = false, separateSpecular = false, localViewer = false;
    // Flat shading of lit primitives: a face takes the colours its last
    // vertex (GL's provoking vertex, placed last by the assembly) is lit with.
    bool flatLighting = false;
    GLenum fogMode = 0; // 0: no fog
    bool fogFromCoordinate = false;
    GLenum alphaFunc = GL_ALWAYS;
    bool colourSum = false;
    bool points = false;
    // The vertex stage is an NVIDIA vertex program's translation: the
    // fragment stage reads its outputs (qx_col0, qx_col1, qx_tex0..3, qx_fog).
    bool vertexProgram = false;
    // The texture stage is an NVIDIA texture shader's translation (its text
    // is given to fragmentShaderSource); every unit then carries coordinates.
    unsigned textureShader = 0;

    std::string bytes() const; // the cache key
};

std::string vertexShaderSource(const ProgramKey& key);
// With key.textureShader, `textureShaderDeclarations` and `textureShaderBody`
// are the translation's (TextureShaderGlsl.h).
std::string fragmentShaderSource(const ProgramKey& key, const std::string& textureShaderDeclarations = {},
                                 const std::string& textureShaderBody = {});

} // namespace gles
