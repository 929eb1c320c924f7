// VertexProgramParser.h -- "!!VP1.0" vertex-program texts read into a list
// of instructions, the one form every back end translates from (ARB
// programs on the desktop driver, GLSL ES shaders on ES contexts).
//
// The parser checks the grammar and the register ranges and stops at the
// first error, reported as "vp1.0: line N: what". Pure text work: no GL
// calls here.
#pragma once

#include <string>
#include <vector>

namespace platform {

constexpr int kVpTemporaryCount = 12; // R0..R11
constexpr int kVpAttributeCount = 16; // v[0..15]
constexpr int kVpParameterCount = 96; // c[0..95]

enum class VpOpcode { ARL, MOV, LIT, RCP, RSQ, EXP, LOG, MUL, ADD, DP3, DP4, DST, MIN, MAX, SLT, SGE, MAD };

// The NV name of an opcode ("MAD").
const char* vpOpcodeName(VpOpcode op);
// Whether its sources are one-component selectors (ARL, RCP, RSQ, EXP, LOG).
bool vpOpcodeIsScalar(VpOpcode op);

// The result registers o[...], in the order of their NV names.
enum class VpOutput { HPOS, COL0, COL1, BFC0, BFC1, FOGC, PSIZ, TEX0, TEX1, TEX2, TEX3, TEX4, TEX5, TEX6, TEX7 };
constexpr int kVpOutputCount = 15;
const char* vpOutputName(VpOutput output); // "HPOS"

struct VpDestination {
    enum class Kind { Temporary, Output, Address } kind = Kind::Temporary;
    int index = 0;    // R<index>, or the VpOutput as an int; 0 for A0
    std::string mask; // "" for all of xyzw, else components in xyzw order ("xz")
};

struct VpSource {
    enum class Kind { Temporary, Attribute, Parameter, RelativeParameter } kind = Kind::Temporary;
    int index = 0;        // R<index>, v[index], c[index]; the offset n of c[A0.x + n]
    bool negate = false;
    std::string swizzle;  // "", one component ("y"), or four ("wzyx")
};

struct VpInstruction {
    VpOpcode op = VpOpcode::MOV;
    VpDestination destination;
    std::vector<VpSource> sources; // as many as the opcode takes
    int line = 0;                  // of the text, from 1
};

struct ParsedVertexProgram {
    std::vector<VpInstruction> instructions;
    std::vector<std::string> errors; // empty, or the first error
    bool ok() const { return errors.empty(); }
};

// Parses a "!!VP1.0" text (which must start with that header) of `size`
// bytes; a NUL ends the text early.
ParsedVertexProgram parseVertexProgram(const char* text, size_t size);

} // namespace platform
