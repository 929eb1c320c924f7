// TextureShaderGlsl.cpp -- the GLSL ES back end of the "!!TS1.0" parse: one
// texture read per sampling stage, in the order and with the arithmetic of
// the desktop's fragment programs (platform/glext/NvTextureShader.cpp).
#include "platform/gles/TextureShaderGlsl.h"

#include <vector>

namespace gles {

using platform::TsStage;
using platform::TsStageOp;

// Turns a parsed texture shader into two pieces of GLSL text, declarations and statements. A first
// pass marks the stages that feed an offset stage; a second writes one qx_stage variable per stage
// in index order and multiplies the unmarked sampling stages into the final colour. The order
// matters because an offset expression names an earlier stage's variable, which the parser
// guarantees. After a parse error ok stays false and both texts stay empty.
GlslTextureShader translateTextureShader(const std::string& ts10Text)
{
    GlslTextureShader out;
    std::vector<std::string> errors;
    if (!platform::parseTextureShader(ts10Text.data(), ts10Text.size(), out.stages, errors)) {
        out.error = errors.empty() ? "ts1.0: the program cannot be read" : errors.front();
        return out;
    }
    bool feedsOffset[platform::kTsStageCount] = {};
    for (const TsStage& s : out.stages)
        if (s.input >= 0)
            feedsOffset[s.input] = true;

    std::string decl, body, colour = "qx_col0";
    for (int i = 0; i < platform::kTsStageCount; ++i) {
        const TsStage& s = out.stages[i];
        const std::string n = std::to_string(i);
        const std::string sampler = "qx_sampler" + n, coord = "qx_tex" + n;
        const std::string texels = "vec2(textureSize(" + sampler + ", 0))";
        std::string value;
        switch (s.op) {
        case TsStageOp::Nop: value = "vec4(0.0)"; break;
        case TsStageOp::Texture2d: value = "textureProj(" + sampler + ", " + coord + ")"; break;
        case TsStageOp::TextureRectangle:
            // With a 256 x 128 texture, s/q = 64 and t/q = 32 become (0.25, 0.25), the normalized
            // coordinates a sampler2D takes.
            value = "texture(" + sampler + ", " + coord + ".xy / " + coord + ".w / " + texels + ")";
            break;
        case TsStageOp::Offset2d:
        case TsStageOp::OffsetRectangle: {
            const std::string in = "qx_stage" + std::to_string(s.input);
            const std::string m = "qx_offsetMatrix[" + n + "]";
            const std::string at = "(" + coord + ".xy + " + in + ".x * " + m + ".xy + " + in +
                                   ".y * " + m + ".zw)";
            value = "texture(" + sampler + ", " + at +
                    (s.op == TsStageOp::OffsetRectangle ? " / " + texels : std::string()) + ")";
            break;
        }
        }
        // A nop stage stays out of the product as well as the declarations: its vec4(0.0) would
        // turn the whole colour black.
        if (s.op != TsStageOp::Nop) {
            decl += "uniform sampler2D " + sampler + ";\n";
            if (!feedsOffset[i])
                colour += " * qx_stage" + n;
        }
        body += "    vec4 qx_stage" + n + " = " + value + ";\n";
    }
    decl += "uniform vec4 qx_offsetMatrix[4];\n";
    body += "    vec4 qx_textureShaderColour = " + colour + ";\n";
    out.declarations = decl;
    out.fragmentBody = body;
    out.ok = true;
    return out;
}

} // namespace gles
