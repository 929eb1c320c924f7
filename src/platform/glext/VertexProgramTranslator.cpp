// VertexProgramTranslator.cpp -- "!!VP1.0" to "!!ARBvp1.0", instruction by
// instruction (every VP1.0 opcode exists in ARB with the same meaning), from
// the parsed form of VertexProgramParser.h.
#include "platform/glext/VertexProgramTranslator.h"


namespace platform {

namespace {

// The ARB result each NV output is, in VpOutput order.
const char* const kOutputBindings[kVpOutputCount] = {
    "result.position",        "result.color",
    "result.color.secondary", "result.color.back",
    "result.color.back.secondary", "result.fogcoord",
    "result.pointsize",       "result.texcoord[0]",
    "result.texcoord[1]",     "result.texcoord[2]",
    "result.texcoord[3]",     "result.texcoord[4]",
    "result.texcoord[5]",     "result.texcoord[6]",
    "result.texcoord[7]",
};

// The conventional attribute each NV register reads (attribute aliasing).
std::string attributeBinding(int index)
{
    switch (index) {
    case 0: return "vertex.position";
    case 2: return "vertex.normal";
    case 3: return "vertex.color";
    case 4: return "vertex.color.secondary";
    case 5: return "vertex.fogcoord";
    // Registers 1, 6 and 7 have no conventional name here and keep their number, so v[6] becomes
    // vertex.attrib[6]. From 8 up the index is shifted down by 8, so v[9] becomes
    // vertex.texcoord[1].
    default:
        if (index >= 8)
            return "vertex.texcoord[" + std::to_string(index - 8) + "]";
        return "vertex.attrib[" + std::to_string(index) + "]";
    }
}

std::string destinationText(const VpDestination& d)
{
    std::string out;
    switch (d.kind) {
    case VpDestination::Kind::Address: return "qxA.x";
    case VpDestination::Kind::Temporary: out = "R" + std::to_string(d.index); break;
    case VpDestination::Kind::Output: out = kOutputBindings[d.index]; break;
    }
    // An empty mask means the whole register is written, so no suffix is added.
    return d.mask.empty() ? out : out + "." + d.mask;
}

// A source's ARB text. Relative constant reads emit their guard
// instructions into `pre` and read the guarded copy instead.
std::string sourceText(const VpSource& s, std::string& pre)
{
    std::string base;
    switch (s.kind) {
    case VpSource::Kind::Temporary: base = "R" + std::to_string(s.index); break;
    case VpSource::Kind::Attribute: base = attributeBinding(s.index); break;
    case VpSource::Kind::Parameter: base = "c[" + std::to_string(s.index) + "]"; break;
    // SGE and SLT each give 1 or 0, so their product in qxI.y is 1 only inside the range. It
    // multiplies the index first, which keeps c[A0.x] in bounds, and then the value read, which
    // zeroes it. With qxA.x = 90 and an offset of 10, qxI.x is 100, qxI.z is 0, the index falls
    // back to 0 and qxS becomes (0,0,0,0).
    case VpSource::Kind::RelativeParameter:
        // index = A0.x + offset; reads outside c[0..95] give 0.
        pre += "ADD qxI.x, qxA.x, " + std::to_string(s.index) + ";\n"
               "SGE qxI.y, qxI.x, qxK.x;\n"
               "SLT qxI.z, qxI.x, qxK.y;\n"
               "MUL qxI.y, qxI.y, qxI.z;\n"
               "MUL qxI.x, qxI.x, qxI.y;\n"
               "ARL A0.x, qxI.x;\n"
               "MUL qxS, c[A0.x], qxI.y;\n";
        base = "qxS";
        break;
    }
    return (s.negate ? "-" : "") + base + (s.swizzle.empty() ? "" : "." + s.swizzle);
}

// ARL turns into FLR on qxA.x because the guard in sourceText does arithmetic on the index, which
// an ARB address register does not allow.
std::string arbBody(const ParsedVertexProgram& program)
{
    std::string body;
    for (const VpInstruction& in : program.instructions) {
        std::string pre, sources;
        for (const VpSource& s : in.sources)
            sources += ", " + sourceText(s, pre);
        // The guards have to run before the instruction that reads qxS, so they are gathered apart
        // while its operand list is built.
        body += pre;
        // A0 lives as a float copy; each relative read loads the real A0.
        body += std::string(in.op == VpOpcode::ARL ? "FLR" : vpOpcodeName(in.op)) + " " +
                destinationText(in.destination) + sources + ";\n";
    }
    return body;
}

// Null means that no matrix is tracked, and assembleVertexProgram then backs the four constants
// with environment parameters.
const char* matrixName(const TrackedMatrix& t)
{
    switch (t.matrix) {
    case GL_MODELVIEW: return "state.matrix.modelview";
    case GL_PROJECTION: return "state.matrix.projection";
    case GL_MODELVIEW_PROJECTION_NV: return "state.matrix.mvp";
    case GL_TEXTURE: return "state.matrix.texture";
    default: return nullptr;
    }
}

const char* transformSuffix(GLenum transform)
{
    switch (transform) {
    case GL_INVERSE_NV: return ".inverse";
    case GL_TRANSPOSE_NV: return ".transpose";
    case GL_INVERSE_TRANSPOSE_NV: return ".invtrans";
    default: return "";
    }
}

} // namespace

VertexProgramText translateVertexProgram(const char* text, size_t size)
{
    ParsedVertexProgram parsed = parseVertexProgram(text, size);
    VertexProgramText out;
    out.errors = parsed.errors;
    // After a parse error the body stays empty, so callers check ok() before assembling.
    if (parsed.ok())
        out.body = arbBody(parsed);
    return out;
}

std::string assembleVertexProgram(const std::string& body, const TrackingTable& tracking)
{
    // c[] is one array, so relative addressing runs over tracked rows and
    // environment parameters alike.
    std::string constants;
    // First constant of the current run of untracked groups, or -1 when no run is open.
    int envStart = -1;
    auto closeEnv = [&](int endIndex) {
        if (envStart < 0)
            return;
        constants += (constants.empty() ? "" : ", ") + std::string("program.env[") +
                     std::to_string(envStart) + ".." + std::to_string(endIndex) + "]";
        envStart = -1;
    };
    // The position in the initializer list decides which c[i] a row becomes, so the groups must be
    // emitted in ascending order and without gaps. With only group 0 tracked to the
    // modelview-projection matrix, the list is state.matrix.mvp.row[0..3], program.env[4..95].
    for (int g = 0; g < kVpConstantCount / 4; ++g) {
        const TrackedMatrix& t = tracking[g];
        const char* name = matrixName(t);
        if (!name) {
            if (envStart < 0)
                envStart = 4 * g;
            continue;
        }
        closeEnv(4 * g - 1);
        std::string m = name;
        if (t.matrix == GL_TEXTURE)
            m += "[" + std::to_string(t.textureUnit) + "]";
        constants += (constants.empty() ? "" : ", ") + m + transformSuffix(t.transform) +
                     ".row[0..3]";
    }
    // A run that reaches the last group has no tracked matrix after it to close it.
    closeEnv(kVpConstantCount - 1);

    std::string out = "!!ARBvp1.0\n";
    // The literal 96 here and in qxK.y has to agree with kVpConstantCount, which sizes the list
    // above.
    out += "PARAM c[96] = { " + constants + " };\n";
    out += "PARAM qxK = { 0, 96, 0, 1 };\n";
    out += "TEMP R0, R1, R2, R3, R4, R5, R6, R7, R8, R9, R10, R11, qxA, qxI, qxS;\n";
    out += "ADDRESS A0;\n";
    // These initial values must precede the body, which may read a temporary before writing it or
    // leave an output unwritten.
    for (int r = 0; r < 12; ++r)
        out += "MOV R" + std::to_string(r) + ", qxK.x;\n";
    out += "MOV qxA, qxK.x;\n";
    for (const char* o : kOutputBindings)
        out += std::string("MOV ") + o + ", qxK.xxxw;\n";
    out += body;
    out += "END\n";
    return out;
}

} // namespace platform
