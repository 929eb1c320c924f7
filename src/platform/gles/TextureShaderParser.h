// TextureShaderParser.h -- "!!TS1.0" texture-shader texts read into their
// stages, the one form every back end translates from (ARB fragment
// programs on the desktop driver, GLSL ES fragment code on ES contexts).
//
// The stages the show's programs use are read: nop, texture_2d,
// texture_rectangle, offset_2d and offset_rectangle; any other operation is
// refused by name. Errors are "ts1.0: line N: what". Pure text work.
#pragma once

#include <string>
#include <vector>

namespace platform {

constexpr int kTsStageCount = 4;

enum class TsStageOp { Nop, Texture2d, TextureRectangle, Offset2d, OffsetRectangle };

// Stage i reads texture unit i.
struct TsStage {
    TsStageOp op = TsStageOp::Nop;
    int input = -1;                 // offset stages: the stage giving (ds, dt)
    float matrix[4] = {1, 0, 0, 1}; // offset stages: a, b, c, d
};

// Reads a "!!TS1.0" text of `size` bytes (a NUL ends it early) into
// `stages`, the stages it does not name left nop; false with one error
// appended to `errors` when the text is not a program of those stages.
bool parseTextureShader(const char* text, size_t size, TsStage (&stages)[kTsStageCount],
                        std::vector<std::string>& errors);

} // namespace platform
