// VertexProgramTranslator.cpp -- "!!VP1.0" to "!!ARBvp1.0", instruction by
// instruction (every VP1.0 opcode exists in ARB with the same meaning).
#include "platform/glext/VertexProgramTranslator.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// Serves twice: destination() looks up an o[...] name here, and assembleVertexProgram() walks the
// same table to give each output its starting value, so a row added here also gains an initial
// MOV.
const char* const kOutputNames[][2] = {
    {"HPOS", "result.position"},          {"COL0", "result.color"},
    {"COL1", "result.color.secondary"},   {"BFC0", "result.color.back"},
    {"BFC1", "result.color.back.secondary"}, {"FOGC", "result.fogcoord"},
    {"PSIZ", "result.pointsize"},         {"TEX0", "result.texcoord[0]"},
    {"TEX1", "result.texcoord[1]"},       {"TEX2", "result.texcoord[2]"},
    {"TEX3", "result.texcoord[3]"},       {"TEX4", "result.texcoord[4]"},
    {"TEX5", "result.texcoord[5]"},       {"TEX6", "result.texcoord[6]"},
    {"TEX7", "result.texcoord[7]"},
};

// v[0..15] by name, in register order.
const char* const kAttributeNames[16] = {"OPOS", "WGHT", "NRML", "COL0", "COL1", "FOGC",
                                         "6",    "7",    "TEX0", "TEX1", "TEX2", "TEX3",
                                         "TEX4", "TEX5", "TEX6", "TEX7"};

// The conventional attribute each NV register reads (attribute aliasing).
std::string attributeBinding(int index)
{
    switch (index) {
    case 0: return "vertex.position";
    case 2: return "vertex.normal";
    case 3: return "vertex.color";
    case 4: return "vertex.color.secondary";
    case 5: return "vertex.fogcoord";
    default:
        // Registers 8 to 15 are the texture coordinates: v[10] becomes vertex.texcoord[2]. That
        // leaves 1, 6 and 7 for the generic form below.
        if (index >= 8)
            return "vertex.texcoord[" + std::to_string(index - 8) + "]";
        return "vertex.attrib[" + std::to_string(index) + "]";
    }
}

struct Opcode {
    const char* name;
    int sources;
    bool scalar; // sources need a one-component selector
};

const Opcode kOpcodes[] = {
    {"ARL", 1, true},  {"MOV", 1, false}, {"LIT", 1, false}, {"RCP", 1, true},
    {"RSQ", 1, true},  {"EXP", 1, true},  {"LOG", 1, true},  {"MUL", 2, false},
    {"ADD", 2, false}, {"DP3", 2, false}, {"DP4", 2, false}, {"DST", 2, false},
    {"MIN", 2, false}, {"MAX", 2, false}, {"SLT", 2, false}, {"SGE", 2, false},
    {"MAD", 3, false},
};

// Reads the text once, left to right, without backing up, and appends ARB text as it goes. Helpers
// report trouble through fail() and return false or an empty string, which callers pass up at
// once; run() then withholds the body.
class Parser {
public:
    Parser(const char* text, size_t size) : p_(text), end_(text + size) {}

    VertexProgramText run()
    {
        VertexProgramText out;
        if (!matchWord("!!VP1.0")) {
            fail("the program does not start with !!VP1.0");
        } else {
            while (error_.empty()) {
                skipBlanks();
                std::string op = word();
                // END closes the program, and what follows it is not looked at. It is not copied
                // to the body, since assembleVertexProgram() writes its own.
                if (op == "END")
                    break;
                if (op.empty()) {
                    fail(p_ >= end_ ? "END is missing" : "an instruction is expected");
                    break;
                }
                instruction(op);
            }
        }
        if (!error_.empty())
            out.errors.push_back(error_);
        else
            out.body = body_;
        return out;
    }

private:
    const char* p_;
    const char* end_;
    int line_ = 1;
    std::string body_;
    std::string error_;

    void fail(const std::string& what)
    {
        if (error_.empty())
            error_ = "vp1.0: line " + std::to_string(line_) + ": " + what;
    }

    void skipBlanks()
    {
        while (p_ < end_ && *p_) {
            if (*p_ == '#') {
                // Stops on the newline rather than past it, so that the blank branch below counts
                // the line.
                while (p_ < end_ && *p_ && *p_ != '\n')
                    ++p_;
            } else if (std::isspace(static_cast<unsigned char>(*p_))) {
                if (*p_ == '\n')
                    ++line_;
                ++p_;
            } else {
                break;
            }
        }
    }

    bool atEnd() const { return p_ >= end_ || !*p_; }

    bool matchWord(const char* w)
    {
        size_t n = std::strlen(w);
        if (static_cast<size_t>(end_ - p_) < n || std::strncmp(p_, w, n) != 0)
            return false;
        p_ += n;
        return true;
    }

    // Skips no blanks itself, so callers do that first, and yields an empty string at punctuation
    // or at the end. Digits are taken as well: R10 and A0 come back as one word.
    std::string word()
    {
        std::string w;
        while (!atEnd() && (std::isalnum(static_cast<unsigned char>(*p_)) || *p_ == '_'))
            w += *p_++;
        return w;
    }

    bool expect(char c)
    {
        skipBlanks();
        if (atEnd() || *p_ != c) {
            fail(std::string("'") + c + "' is expected");
            return false;
        }
        ++p_;
        return true;
    }

    // A decimal number of at most `limit`; every digit is consumed, so a long
    // run of digits is refused rather than wrapped or cut short.
    bool number(int& value, long limit, const char* what)
    {
        skipBlanks();
        if (atEnd() || !std::isdigit(static_cast<unsigned char>(*p_))) {
            fail(std::string("a number is expected for ") + what);
            return false;
        }
        long v = 0;
        bool tooLarge = false;
        while (!atEnd() && std::isdigit(static_cast<unsigned char>(*p_))) {
            v = v * 10 + (*p_++ - '0');
            if (v > limit) {
                tooLarge = true;
                // Holding the value at the limit keeps it from overflowing however many digits
                // follow. With limit 64, 300 goes 3, 30, 300, is marked too large and pinned to
                // 64; the flag refuses it after the last digit.
                v = limit;
            }
        }
        if (tooLarge) {
            fail(std::string(what) + " is out of range");
            return false;
        }
        value = static_cast<int>(v);
        return true;
    }

    // The number of a temporary "R<n>" already read as a word; -1 when the
    // word is not a temporary's name or names one beyond R11.
    static int temporaryIndex(const std::string& reg)
    {
        if (reg.size() < 2 || reg.size() > 3 || reg[0] != 'R')
            return -1;
        if (reg.find_first_not_of("0123456789", 1) != std::string::npos)
            return -1;
        // At most two digits get here, so stoi() cannot overflow. R05 gives 5, and callers write
        // the number back as R5; R12 gives -1.
        int n = std::stoi(reg.substr(1));
        return n <= 11 ? n : -1;
    }

    // ".xyzw"-style suffix after a register; empty when there is none.
    std::string suffix()
    {
        if (atEnd() || *p_ != '.')
            return std::string();
        ++p_;
        std::string s;
        // The atEnd() test also keeps out a zero byte, which strchr() would match as the
        // terminator of its string. Five letters are allowed so that callers can see that .xyzwx
        // is too long and refuse it.
        while (!atEnd() && std::strchr("xyzw", *p_) && s.size() < 5)
            s += *p_++;
        return s;
    }

    bool validMask(const std::string& m)
    {
        // Components once each, in xyzw order.
        const char* order = "xyzw";
        size_t at = 0;
        for (char c : m) {
            // Each search starts after the previous match, which refuses repeats and wrong order.
            // For xz, x moves the start to 1 and z is found at 2; for zx, z moves it to 3, where
            // just w is left, and x fails.
            const char* f = std::strchr(order + at, c);
            if (!f)
                return false;
            at = static_cast<size_t>(f - order) + 1;
        }
        return !m.empty();
    }

    // Destination operand; returns its ARB text or "" on error.
    std::string destination(bool address)
    {
        skipBlanks();
        std::string reg = word();
        if (address) {
            if (reg != "A0" || suffix() != "x") {
                fail("ARL writes A0.x");
                return std::string();
            }
            // The address is kept in a temporary, the form that the guard arithmetic in source()
            // needs; the real A0 is loaded there.
            return "qxA.x";
        }
        std::string out;
        if (reg.size() >= 2 && reg[0] == 'R' && std::isdigit(static_cast<unsigned char>(reg[1]))) {
            int n = temporaryIndex(reg);
            if (n < 0) {
                fail("unknown temporary " + reg);
                return std::string();
            }
            out = "R" + std::to_string(n);
        } else if (reg == "o") {
            if (!expect('['))
                return std::string();
            skipBlanks();
            std::string name = word();
            if (!expect(']'))
                return std::string();
            for (const auto& o : kOutputNames)
                if (name == o[0])
                    out = o[1];
            if (out.empty()) {
                fail("unknown output o[" + name + "]");
                return std::string();
            }
        } else {
            fail("a temporary or output register is expected, not '" + reg + "'");
            return std::string();
        }
        std::string mask = suffix();
        if (!mask.empty() && !validMask(mask)) {
            fail("bad write mask ." + mask);
            return std::string();
        }
        return mask.empty() ? out : out + "." + mask;
    }

    // Source operand. Relative constant reads emit their guard instructions
    // into `pre` and read the guarded copy instead.
    std::string source(bool scalar, std::string& pre)
    {
        skipBlanks();
        std::string sign;
        if (!atEnd() && *p_ == '-') {
            sign = "-";
            ++p_;
            skipBlanks();
        }
        std::string reg = word();
        std::string base;
        if (reg.size() >= 2 && reg[0] == 'R' && std::isdigit(static_cast<unsigned char>(reg[1]))) {
            int n = temporaryIndex(reg);
            if (n < 0) {
                fail("unknown temporary " + reg);
                return std::string();
            }
            base = "R" + std::to_string(n);
        } else if (reg == "v") {
            if (!expect('['))
                return std::string();
            skipBlanks();
            int index = -1;
            if (!atEnd() && std::isdigit(static_cast<unsigned char>(*p_))) {
                if (!number(index, 15, "a vertex attribute register"))
                    return std::string();
            } else {
                std::string name = word();
                // Names give the same index as numbers: v[NRML] and v[2] both read vertex.normal.
                // Entries 6 and 7 of the table are placeholders without a name, hence the digit
                // test.
                for (int i = 0; i < 16; ++i)
                    if (name == kAttributeNames[i] && !std::isdigit(static_cast<unsigned char>(name[0])))
                        index = i;
            }
            if (index < 0 || index > 15) {
                fail("unknown vertex attribute register");
                return std::string();
            }
            if (!expect(']'))
                return std::string();
            base = attributeBinding(index);
        } else if (reg == "c") {
            if (!expect('['))
                return std::string();
            skipBlanks();
            if (!atEnd() && std::isdigit(static_cast<unsigned char>(*p_))) {
                int index = 0;
                // The limit is one above the last register, so c[96] passes number() and gets the
                // more precise message below, while c[97] is already refused here as out of range.
                if (!number(index, kVpConstantCount, "a constant index"))
                    return std::string();
                if (index >= kVpConstantCount) {
                    fail("c[" + std::to_string(index) + "] is beyond c[95]");
                    return std::string();
                }
                base = "c[" + std::to_string(index) + "]";
            } else {
                std::string a = word();
                if (a != "A0" || suffix() != "x") {
                    fail("a constant index or A0.x is expected");
                    return std::string();
                }
                skipBlanks();
                int offset = 0;
                if (!atEnd() && (*p_ == '+' || *p_ == '-')) {
                    bool negative = *p_ == '-';
                    ++p_;
                    if (!number(offset, 64, "a relative offset"))
                        return std::string();
                    // The range is lopsided, -64 to 63. number() admits 64 for either sign, so +64
                    // has to be turned away here.
                    if (offset > 64 || (!negative && offset > 63)) {
                        fail("relative offset out of range");
                        return std::string();
                    }
                    if (negative)
                        offset = -offset;
                }
                // index = A0.x + offset; reads outside c[0..95] give 0.
                pre += "ADD qxI.x, qxA.x, " + std::to_string(offset) + ";\n"
                       "SGE qxI.y, qxI.x, qxK.x;\n"
                       "SLT qxI.z, qxI.x, qxK.y;\n"
                       "MUL qxI.y, qxI.y, qxI.z;\n"
                       "MUL qxI.x, qxI.x, qxI.y;\n"
                       "ARL A0.x, qxI.x;\n"
                       "MUL qxS, c[A0.x], qxI.y;\n";
                // qxK holds 0 and 96, so qxI.y becomes 1 inside the array and 0 outside, and
                // multiplying the index by it keeps the fetch itself in range. With A0.x at 90, an
                // offset of 3 reads c[93] times 1; an offset of 10 gives 100, which turns into
                // index 0 and c[0] times 0. The operand reads this copy, with its own sign and
                // swizzle put on afterwards.
                base = "qxS";
            }
            if (!expect(']'))
                return std::string();
        } else {
            fail("a source register is expected, not '" + reg + "'");
            return std::string();
        }
        std::string swizzle = suffix();
        if (scalar && swizzle.size() != 1) {
            fail("a scalar operand needs one component selector");
            return std::string();
        }
        if (!swizzle.empty() && swizzle.size() != 1 && swizzle.size() != 4) {
            fail("a swizzle has one or four components");
            return std::string();
        }
        return sign + base + (swizzle.empty() ? "" : "." + swizzle);
    }

    void instruction(const std::string& op)
    {
        const Opcode* code = nullptr;
        for (const auto& c : kOpcodes)
            if (op == c.name)
                code = &c;
        if (!code) {
            fail("unknown instruction '" + op + "'");
            return;
        }
        // ARL becomes FLR into the float copy, since ARL rounds down: 2.7 gives 2 and -1.5 gives
        // -2.
        bool arl = std::strcmp(code->name, "ARL") == 0;
        std::string dst = destination(arl);
        if (dst.empty())
            return;
        std::string pre, sources;
        for (int i = 0; i < code->sources; ++i) {
            if (!expect(','))
                return;
            std::string s = source(code->scalar, pre);
            if (s.empty())
                return;
            sources += ", " + s;
        }
        if (!expect(';'))
            return;
        // Guards must come before the instruction that reads qxS. For ARL this order also means
        // that a relative source is fetched with the old address before FLR replaces it.
        body_ += pre;
        // A0 lives as a float copy; each relative read loads the real A0.
        body_ += (arl ? std::string("FLR") : std::string(code->name)) + " " + dst + sources + ";\n";
    }
};

// Null means that no matrix is tracked, or one not handled here; assembleVertexProgram() then
// leaves those four registers to the environment parameters.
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
    if (!text) {
        VertexProgramText out;
        out.errors.push_back("vp1.0: no program text");
        return out;
    }
    return Parser(text, size).run();
}

std::string assembleVertexProgram(const std::string& body, const TrackingTable& tracking)
{
    // c[] is one array, so relative addressing runs over tracked rows and
    // environment parameters alike.
    std::string constants;
    // First register of the run of untracked groups being gathered, or -1 when there is none.
    int envStart = -1;
    // Writes the open run as one range ending at endIndex. With no run open it does nothing, which
    // covers a matrix in the first group and two matrices side by side.
    auto closeEnv = [&](int endIndex) {
        if (envStart < 0)
            return;
        constants += (constants.empty() ? "" : ", ") + std::string("program.env[") +
                     std::to_string(envStart) + ".." + std::to_string(endIndex) + "]";
        envStart = -1;
    };
    // Groups are visited in register order because PARAM fills c[] in sequence; each contributes
    // four rows, 96 in total. With GL_MODELVIEW_PROJECTION_NV tracked at c[4], the list is
    // program.env[0..3], state.matrix.mvp.row[0..3], program.env[8..95].
    for (int g = 0; g < kVpConstantCount / 4; ++g) {
        const TrackedMatrix& t = tracking[g];
        const char* name = matrixName(t);
        if (!name) {
            if (envStart < 0)
                envStart = 4 * g;
            continue;
        }
        // The run must be written before the matrix, or the rows would land in the wrong
        // registers.
        closeEnv(4 * g - 1);
        std::string m = name;
        if (t.matrix == GL_TEXTURE)
            m += "[" + std::to_string(t.textureUnit) + "]";
        constants += (constants.empty() ? "" : ", ") + m + transformSuffix(t.transform) +
                     ".row[0..3]";
    }
    // A run that reaches the last group has no matrix after it to close it.
    closeEnv(kVpConstantCount - 1);

    std::string out = "!!ARBvp1.0\n";
    out += "PARAM c[96] = { " + constants + " };\n";
    // Zero and the array size for the range guards; swizzled as xxxw it is also the (0,0,0,1)
    // start of the outputs.
    out += "PARAM qxK = { 0, 96, 0, 1 };\n";
    out += "TEMP R0, R1, R2, R3, R4, R5, R6, R7, R8, R9, R10, R11, qxA, qxI, qxS;\n";
    out += "ADDRESS A0;\n";
    for (int r = 0; r < 12; ++r)
        out += "MOV R" + std::to_string(r) + ", qxK.x;\n";
    // A relative read before the first ARL thus uses address 0.
    out += "MOV qxA, qxK.x;\n";
    // These defaults come before the body, so a component the program writes replaces its default
    // and one it leaves alone keeps it.
    for (const auto& o : kOutputNames)
        out += std::string("MOV ") + o[1] + ", qxK.xxxw;\n";
    out += body;
    out += "END\n";
    return out;
}

} // namespace platform
