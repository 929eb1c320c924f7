// VertexProgramGlsl.cpp -- the GLSL ES back end of the "!!VP1.0" parse: each
// instruction one assignment to a vec4 (or to the address register), the NV
// rules the GLSL built-ins leave open spelled out in small functions.
#include "platform/gles/VertexProgramGlsl.h"

#include "platform/gles/VertexProgramParser.h"

#include <cmath>

namespace gles {

namespace {

using platform::VpDestination;
using platform::VpInstruction;
using platform::VpOpcode;
using platform::VpOutput;
using platform::VpSource;

// The outputs ES has a place for, by VpOutput.
bool hasEsOutput(int output)
{
    // This list decides both which writes translateVertexProgram refuses and which output locals
    // main() declares. The closing assignments in main() name all nine of them, so taking one out
    // here would leave an undeclared name in the shader.
    switch (static_cast<VpOutput>(output)) {
    case VpOutput::HPOS:
    case VpOutput::COL0:
    case VpOutput::COL1:
    case VpOutput::FOGC:
    case VpOutput::PSIZ:
    case VpOutput::TEX0:
    case VpOutput::TEX1:
    case VpOutput::TEX2:
    case VpOutput::TEX3: return true;
    default: return false;
    }
}

std::string outputLocal(int output)
{
    // Instructions write to a vec4 local, such as qx_oFOGC, and not to the shader's output itself,
    // because a write mask may name any component while qx_fog and qx_psiz are single floats.
    return std::string("qx_o") + platform::vpOutputName(static_cast<VpOutput>(output));
}

// Kept apart from kHelpers because the attribute declarations go between the two. Nothing may be
// put in front of it, since #version has to open the shader.
const char* const kPrologue =
    "#version 300 es\n"
    "precision highp float;\n"
    "precision highp int;\n";

// The helpers every program gets (the compiler drops the unused ones).
const char* const kHelpers =
    "uniform vec4 qx_c[96];\n"
    "out vec4 qx_col0;\n"
    "out vec4 qx_col1;\n"
    "out vec4 qx_tex0;\n"
    "out vec4 qx_tex1;\n"
    "out vec4 qx_tex2;\n"
    "out vec4 qx_tex3;\n"
    "out float qx_fog;\n"
    "out float qx_psiz;\n"
    // The infinities of RCP, RSQ and LOG of a zero: GLSL ES leaves real
    // infinities unspecified, the largest float is dependable (written just
    // below it, so no compiler sees an overflowing literal; it rounds to it).
    "const float qx_big = 3.4028234e38;\n"
    "int qx_arl(float x) { return int(clamp(floor(x), -1024.0, 1024.0)); }\n"
    "vec4 qx_rel(int i) {\n"
    "    vec4 v = qx_c[clamp(i, 0, 95)];\n"
    "    return (i >= 0 && i < 96) ? v : vec4(0.0);\n"
    "}\n"
    "float qx_rcp(float x) {\n"
    "    if (x == 0.0) return (floatBitsToUint(x) & 0x80000000u) != 0u ? -qx_big : qx_big;\n"
    "    return x == 1.0 ? 1.0 : 1.0 / x;\n"
    "}\n"
    "float qx_rsq(float x) {\n"
    "    float a = abs(x);\n"
    "    if (a == 0.0) return qx_big;\n"
    "    return a == 1.0 ? 1.0 : inversesqrt(a);\n"
    "}\n"
    "vec4 qx_exp(float x) {\n"
    "    float f = floor(x);\n"
    "    return vec4(exp2(f), x - f, exp2(x), 1.0);\n"
    "}\n"
    "vec4 qx_log(float x) {\n"
    "    uint bits = floatBitsToUint(x) & 0x7fffffffu;\n"
    "    uint field = bits >> 23;\n"
    "    if (field == 0u) return vec4(-qx_big, 1.0, -qx_big, 1.0);\n"
    "    return vec4(float(int(field) - 127), uintBitsToFloat((bits & 0x007fffffu) | 0x3f800000u),\n"
    "                log2(uintBitsToFloat(bits)), 1.0);\n"
    "}\n"
    "vec4 qx_lit(vec4 s) {\n"
    "    float x = max(s.x, 0.0);\n"
    "    float y = max(s.y, 0.0);\n"
    "    float w = clamp(s.w, -127.99609375, 127.99609375);\n"
    "    float p = y > 0.0 ? exp2(w * log2(y)) : (w == 0.0 ? 1.0 : (w > 0.0 ? 0.0 : qx_big));\n"
    "    return vec4(1.0, x, s.x > 0.0 ? p : 0.0, 1.0);\n"
    "}\n"
    "vec4 qx_dst(vec4 a, vec4 b) { return vec4(1.0, a.y * b.y, a.z, b.w); }\n";

// A source as a vec4 expression (`scalar`: as the float of its selector).
std::string sourceText(const VpSource& s, bool scalar)
{
    std::string base;
    switch (s.kind) {
    case VpSource::Kind::Temporary: base = "qx_r" + std::to_string(s.index); break;
    case VpSource::Kind::Attribute: base = "qx_v" + std::to_string(s.index); break;
    case VpSource::Kind::Parameter: base = "qx_c[" + std::to_string(s.index) + "]"; break;
    case VpSource::Kind::RelativeParameter:
        // The sign is written as an operator: index 5 gives qx_rel(qx_a0 + 5), index -3 gives
        // qx_rel(qx_a0 - 3) and index 0 gives qx_rel(qx_a0).
        base = "qx_rel(qx_a0";
        if (s.index > 0)
            base += " + " + std::to_string(s.index);
        else if (s.index < 0)
            base += " - " + std::to_string(-s.index);
        base += ")";
        break;
    }
    std::string e = base;
    // A scalar source keeps its one letter and stays a float. For a vector source one letter is
    // repeated, so "x" becomes ".xxxx", and an empty swizzle leaves the register as it is.
    if (scalar)
        e += "." + s.swizzle;
    else if (s.swizzle.size() == 1)
        e += "." + std::string(4, s.swizzle[0]);
    else if (s.swizzle.size() == 4)
        e += "." + s.swizzle;
    // The brackets keep a negated source a single operand wherever valueText pastes it, as in
    // (qx_r0 + (-qx_v2)).
    return s.negate ? "(-" + e + ")" : e;
}

// The vec4 an instruction computes, from its source texts.
std::string valueText(VpOpcode op, const std::vector<std::string>& a)
{
    switch (op) {
    case VpOpcode::ARL: return "qx_arl(" + a[0] + ")";
    case VpOpcode::MOV: return a[0];
    case VpOpcode::LIT: return "qx_lit(" + a[0] + ")";
    // A single float result is spread over four components, so that the destination's write mask
    // can pick whichever it names.
    case VpOpcode::RCP: return "vec4(qx_rcp(" + a[0] + "))";
    case VpOpcode::RSQ: return "vec4(qx_rsq(" + a[0] + "))";
    case VpOpcode::EXP: return "qx_exp(" + a[0] + ")";
    case VpOpcode::LOG: return "qx_log(" + a[0] + ")";
    case VpOpcode::MUL: return "(" + a[0] + " * " + a[1] + ")";
    case VpOpcode::ADD: return "(" + a[0] + " + " + a[1] + ")";
    case VpOpcode::DP3: return "vec4(dot((" + a[0] + ").xyz, (" + a[1] + ").xyz))";
    case VpOpcode::DP4: return "vec4(dot(" + a[0] + ", " + a[1] + "))";
    case VpOpcode::DST: return "qx_dst(" + a[0] + ", " + a[1] + ")";
    case VpOpcode::MIN: return "min(" + a[0] + ", " + a[1] + ")";
    case VpOpcode::MAX: return "max(" + a[0] + ", " + a[1] + ")";
    // The comparison gives a bvec4, which vec4() turns into ones and zeros: (1, 2, 3, 4) less than
    // (2, 2, 2, 5) gives (1, 0, 0, 1).
    case VpOpcode::SLT: return "vec4(lessThan(" + a[0] + ", " + a[1] + "))";
    case VpOpcode::SGE: return "vec4(greaterThanEqual(" + a[0] + ", " + a[1] + "))";
    case VpOpcode::MAD: return "(" + a[0] + " * " + a[1] + " + " + a[2] + ")";
    }
    return a[0];
}

} // namespace

// Translates the instructions into a body first and puts the shader together afterwards, because
// the attribute declarations and the gl_PointSize line depend on what the instructions read and
// write. The first parse error or unsupported output ends the work with ok false and source empty,
// though writesPointSize may already be set by then.
GlslVertexProgram translateVertexProgram(const std::string& vp10Text)
{
    GlslVertexProgram out;
    const platform::ParsedVertexProgram parsed =
        platform::parseVertexProgram(vp10Text.data(), vp10Text.size());
    if (!parsed.ok()) {
        out.error = parsed.errors.front();
        return out;
    }

    bool reads[platform::kVpAttributeCount] = {};
    std::string body;
    for (const VpInstruction& in : parsed.instructions) {
        const bool scalar = platform::vpOpcodeIsScalar(in.op);
        std::vector<std::string> args;
        for (const VpSource& s : in.sources) {
            if (s.kind == VpSource::Kind::Attribute)
                reads[s.index] = true;
            args.push_back(sourceText(s, scalar));
        }
        const std::string value = valueText(in.op, args);
        const VpDestination& d = in.destination;
        // qx_arl returns an int, so an address write goes straight to qx_a0 and skips the vec4
        // targets and masks below.
        if (d.kind == VpDestination::Kind::Address) {
            body += "    qx_a0 = " + value + ";\n";
            continue;
        }
        std::string target;
        if (d.kind == VpDestination::Kind::Temporary) {
            target = "qx_r" + std::to_string(d.index);
        } else {
            if (!hasEsOutput(d.index)) {
                out.error = "vp1.0: line " + std::to_string(in.line) + ": o[" +
                            platform::vpOutputName(static_cast<VpOutput>(d.index)) +
                            "] has no counterpart on OpenGL ES";
                return out;
            }
            if (d.index == static_cast<int>(VpOutput::PSIZ))
                out.writesPointSize = true;
            target = outputLocal(d.index);
        }
        // The mask stands on both sides so that each written component takes the same component of
        // the result. The right side is complete before the assignment, so a register may be its
        // own source: qx_r0.xy = (qx_r0.yxzw).xy swaps x and y.
        if (d.mask.empty())
            body += "    " + target + " = " + value + ";\n";
        else
            body += "    " + target + "." + d.mask + " = (" + value + ")." + d.mask + ";\n";
    }

    // GLSL needs names declared before use, which sets this order: version and precision, inputs,
    // uniforms and helpers, then main() with its locals ahead of the body.
    std::string s = kPrologue;
    for (int i = 0; i < platform::kVpAttributeCount; ++i)
        if (reads[i])
            s += "layout(location = " + std::to_string(i) + ") in vec4 qx_v" + std::to_string(i) + ";\n";
    s += kHelpers;
    s += "void main() {\n";
    for (int r = 0; r < platform::kVpTemporaryCount; ++r)
        s += "    vec4 qx_r" + std::to_string(r) + " = vec4(0.0);\n";
    // Starting at 0 gives a relative read ahead of the first ARL a defined result: c[A0.x + 5]
    // reads c[5].
    s += "    int qx_a0 = 0;\n";
    for (int o = 0; o < platform::kVpOutputCount; ++o)
        if (hasEsOutput(o))
            s += "    vec4 " + outputLocal(o) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
    s += body;
    // The locals reach the real outputs only after the last instruction, when partial writes have
    // been combined. Only x survives for fog and point size, so a program that writes just
    // o[FOGC].y leaves qx_fog at its initial 0.
    s += "    gl_Position = qx_oHPOS;\n"
         "    qx_col0 = clamp(qx_oCOL0, 0.0, 1.0);\n"
         "    qx_col1 = clamp(qx_oCOL1, 0.0, 1.0);\n"
         "    qx_tex0 = qx_oTEX0;\n"
         "    qx_tex1 = qx_oTEX1;\n"
         "    qx_tex2 = qx_oTEX2;\n"
         "    qx_tex3 = qx_oTEX3;\n"
         "    qx_fog = qx_oFOGC.x;\n"
         "    qx_psiz = qx_oPSIZ.x;\n";
    s += out.writesPointSize ? "    gl_PointSize = qx_oPSIZ.x;\n" : "    gl_PointSize = 1.0;\n";
    s += "}\n";
    out.source = s;
    out.ok = true;
    return out;
}

void trackedMatrixRows(TrackTransform transform, const float matrix[16], float rows[16])
{
    // m[r][c] = row r, column c of the GL matrix.
    double m[4][4];
    // The input is copied whole before any row is written, so rows may be the same array as
    // matrix. A translation's x, held in matrix[12], lands in m[0][3].
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            m[r][c] = matrix[4 * c + r];
    const bool invert = transform == TrackTransform::Inverse ||
                        transform == TrackTransform::InverseTranspose;
    const bool transpose = transform == TrackTransform::Transpose ||
                           transform == TrackTransform::InverseTranspose;
    double k[4][4];
    if (invert) {
        // Gauss-Jordan with partial pivoting on [m | I].
        double a[4][8];
        // The left half starts as the matrix and the right half as the identity. The same row
        // operations act on both, so once the left half is the identity the right half holds the
        // inverse.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 8; ++c)
                a[r][c] = c < 4 ? m[r][c] : (c - 4 == r ? 1.0 : 0.0);
        bool singular = false;
        for (int col = 0; col < 4 && !singular; ++col) {
            // Taking the largest entry left in the column limits rounding error and gets past a
            // zero on the diagonal: a matrix that swaps x and y has 0 at [0][0] and uses row 1
            // first.
            int pivot = col;
            for (int r = col + 1; r < 4; ++r)
                if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                    pivot = r;
            // The limit lies far below the smallest float above zero, about 1.4e-45, so a tiny but
            // regular scale such as 1e-30 is still inverted.
            if (std::fabs(a[pivot][col]) < 1e-300) {
                singular = true;
                break;
            }
            for (int c = 0; c < 8; ++c)
                std::swap(a[col][c], a[pivot][c]);
            // The pivot is copied because the loop overwrites a[col][col] on its way; dividing by
            // the element itself would divide the later columns by 1.
            const double p = a[col][col];
            for (int c = 0; c < 8; ++c)
                a[col][c] /= p;
            // Rows above the pivot are cleared as well as those below, so no back substitution is
            // needed afterwards.
            for (int r = 0; r < 4; ++r) {
                if (r == col)
                    continue;
                const double f = a[r][col];
                for (int c = 0; c < 8; ++c)
                    a[r][c] -= f * a[col][c];
            }
        }
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                k[r][c] = singular ? 0.0 : a[r][c + 4];
    } else {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                k[r][c] = m[r][c];
    }
    // The transpose is taken last, so InverseTranspose works on the finished inverse. With a
    // translation (5, 6, 7), Identity puts 5, 6 and 7 in rows[3], rows[7] and rows[11]; Transpose
    // puts them in rows[12] to rows[14], the order the input already had.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            rows[4 * r + c] = static_cast<float>(transpose ? k[c][r] : k[r][c]);
}

} // namespace gles
