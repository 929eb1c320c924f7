// VertexProgramParser.cpp -- the "!!VP1.0" grammar: instructions of one
// opcode, a destination and one to three sources, up to END.
#include "platform/gles/VertexProgramParser.h"

#include <cctype>
#include <cstring>

namespace platform {

namespace {

// Must stay in the order of VpOutput: destination() stores the position found here as the register
// index, and vpOutputName() indexes the table with the enum value.
const char* const kOutputNames[kVpOutputCount] = {"HPOS", "COL0", "COL1", "BFC0", "BFC1",
                                                   "FOGC", "PSIZ", "TEX0", "TEX1", "TEX2",
                                                   "TEX3", "TEX4", "TEX5", "TEX6", "TEX7"};

// v[0..15] by name, in register order.
const char* const kAttributeNames[kVpAttributeCount] = {"OPOS", "WGHT", "NRML", "COL0",
                                                        "COL1", "FOGC", "6",    "7",
                                                        "TEX0", "TEX1", "TEX2", "TEX3",
                                                        "TEX4", "TEX5", "TEX6", "TEX7"};

// One row of the grammar. `sources` is how many operands instruction() reads after the
// destination, and `scalar` is passed to source() for each of them.
struct Opcode {
    const char* name;
    VpOpcode op;
    int sources;
    bool scalar; // sources need a one-component selector
};

// Apart from ARL's special destination, the parser learns an opcode's shape from its row alone.
// MAD, for example, reads a destination, then three times a comma and a source, then the
// semicolon.
const Opcode kOpcodes[] = {
    {"ARL", VpOpcode::ARL, 1, true},  {"MOV", VpOpcode::MOV, 1, false},
    {"LIT", VpOpcode::LIT, 1, false}, {"RCP", VpOpcode::RCP, 1, true},
    {"RSQ", VpOpcode::RSQ, 1, true},  {"EXP", VpOpcode::EXP, 1, true},
    {"LOG", VpOpcode::LOG, 1, true},  {"MUL", VpOpcode::MUL, 2, false},
    {"ADD", VpOpcode::ADD, 2, false}, {"DP3", VpOpcode::DP3, 2, false},
    {"DP4", VpOpcode::DP4, 2, false}, {"DST", VpOpcode::DST, 2, false},
    {"MIN", VpOpcode::MIN, 2, false}, {"MAX", VpOpcode::MAX, 2, false},
    {"SLT", VpOpcode::SLT, 2, false}, {"SGE", VpOpcode::SGE, 2, false},
    {"MAD", VpOpcode::MAD, 3, false},
};

const Opcode& opcodeEntry(VpOpcode op)
{
    for (const Opcode& c : kOpcodes)
        if (c.op == op)
            return c;
    // Row 1 is MOV, so an op without a row is answered as MOV. Keep MOV in that place when rows
    // are added or reordered.
    return kOpcodes[1];
}

// A recursive-descent parser over one cursor, p_, which only moves forward. The helpers that can
// fail record the trouble through fail() and return false, and their callers return at once; run()
// notices the recorded error and ends its loop. An object is good for one run(), since neither the
// cursor nor the results are reset.
class Parser {
public:
    // The text is not copied, so it must outlive the parser. The explicit end means it needs no
    // terminating NUL.
    Parser(const char* text, size_t size) : p_(text), end_(text + size) {}

    ParsedVertexProgram run()
    {
        // No blanks are skipped first, so the header has to begin at the very first byte.
        if (!matchWord("!!VP1.0")) {
            fail("the program does not start with !!VP1.0");
        } else {
            while (error_.empty()) {
                skipBlanks();
                // Taken after the blanks and before the opcode, so an instruction spread over
                // several lines carries the line it begins on.
                const int line = line_;
                std::string op = word();
                // Leaves without an error, and whatever follows END is not read.
                if (op == "END")
                    break;
                if (op.empty()) {
                    fail(p_ >= end_ ? "END is missing" : "an instruction is expected");
                    break;
                }
                instruction(op, line);
            }
        }
        if (!error_.empty()) {
            // Instructions parsed before the error are dropped, so a caller gets either a whole
            // program or an error, not a usable-looking half.
            out_.instructions.clear();
            out_.errors.push_back(error_);
        }
        return out_;
    }

private:
    const char* p_;
    const char* end_;
    int line_ = 1;
    ParsedVertexProgram out_;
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
                // Stops on the newline instead of passing it, so that the next turn of the outer
                // loop counts it in line_.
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
        // The length left is compared first, because strncmp could otherwise read past end_ in a
        // text that has no NUL.
        if (static_cast<size_t>(end_ - p_) < n || std::strncmp(p_, w, n) != 0)
            return false;
        p_ += n;
        return true;
    }

    std::string word()
    {
        // An empty result means that no word character stands here; the caller decides whether
        // that is an error. Punctuation ends a word, so "R0.xyz" gives "R0" and leaves ".xyz" for
        // suffix(). Case is kept, and "mov" does not match MOV.
        std::string w;
        while (!atEnd() && (std::isalnum(static_cast<unsigned char>(*p_)) || *p_ == '_'))
            w += *p_++;
        return w;
    }

    bool expect(char c)
    {
        // Blanks are allowed before any expected punctuation, including line ends and comments.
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
                // Pulling v back to the limit keeps the next multiplication small however many
                // digits follow, while tooLarge remembers the refusal. With limit 15, "160" goes
                // 1, 16 (cut to 15), 150 (cut to 15) and is refused.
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
        // Two digits at most, which also keeps std::stoi below from overflowing. "R5" and "R05"
        // both give 5, "R11" gives 11 and "R12" gives -1.
        if (reg.size() < 2 || reg.size() > 3 || reg[0] != 'R')
            return -1;
        if (reg.find_first_not_of("0123456789", 1) != std::string::npos)
            return -1;
        int n = std::stoi(reg.substr(1));
        return n < kVpTemporaryCount ? n : -1;
    }

    // Tells a misnumbered temporary from another word, so that "R12" is reported as an unknown
    // temporary rather than as a missing register.
    static bool looksLikeTemporary(const std::string& reg)
    {
        return reg.size() >= 2 && reg[0] == 'R' && std::isdigit(static_cast<unsigned char>(reg[1]));
    }

    // ".xyzw"-style suffix after a register; empty when there is none.
    std::string suffix()
    {
        if (atEnd() || *p_ != '.')
            return std::string();
        ++p_;
        std::string s;
        // Reads up to five letters, one more than is legal, so that an overlong suffix such as
        // ".xyzwx" reaches the callers' checks and is refused there. The atEnd() test must come
        // first, as strchr would also match a NUL.
        while (!atEnd() && std::strchr("xyzw", *p_) && s.size() < 5)
            s += *p_++;
        return s;
    }

    static bool validMask(const std::string& m)
    {
        // Components once each, in xyzw order.
        const char* order = "xyzw";
        size_t at = 0;
        for (char c : m) {
            // Searches only behind the last component found. "xz" passes: x moves `at` to 1 and z
            // to 3. "zx" fails, since only "w" is left to search after z, and "xx" fails likewise.
            const char* f = std::strchr(order + at, c);
            if (!f)
                return false;
            at = static_cast<size_t>(f - order) + 1;
        }
        return !m.empty();
    }

    bool destination(bool address, VpDestination& d)
    {
        skipBlanks();
        std::string reg = word();
        if (address) {
            // ARL has this one legal destination. For the other opcodes A0 falls through to the
            // register error below.
            if (reg != "A0" || suffix() != "x") {
                fail("ARL writes A0.x");
                return false;
            }
            d.kind = VpDestination::Kind::Address;
            d.index = 0;
            d.mask = "x";
            return true;
        }
        if (looksLikeTemporary(reg)) {
            int n = temporaryIndex(reg);
            if (n < 0) {
                fail("unknown temporary " + reg);
                return false;
            }
            d.kind = VpDestination::Kind::Temporary;
            d.index = n;
        } else if (reg == "o") {
            if (!expect('['))
                return false;
            skipBlanks();
            std::string name = word();
            if (!expect(']'))
                return false;
            int found = -1;
            for (int i = 0; i < kVpOutputCount; ++i)
                if (name == kOutputNames[i])
                    found = i;
            if (found < 0) {
                fail("unknown output o[" + name + "]");
                return false;
            }
            d.kind = VpDestination::Kind::Output;
            d.index = found;
        } else {
            fail("a temporary or output register is expected, not '" + reg + "'");
            return false;
        }
        // Read with no blank skipped, so the mask must touch its register; in "R0 .x" the dot is
        // met later, where a comma is expected.
        std::string mask = suffix();
        if (!mask.empty() && !validMask(mask)) {
            fail("bad write mask ." + mask);
            return false;
        }
        d.mask = mask;
        return true;
    }

    bool source(bool scalar, VpSource& s)
    {
        skipBlanks();
        if (!atEnd() && *p_ == '-') {
            // Only set, not cleared, so the caller must pass a fresh VpSource.
            s.negate = true;
            ++p_;
            skipBlanks();
        }
        std::string reg = word();
        if (looksLikeTemporary(reg)) {
            int n = temporaryIndex(reg);
            if (n < 0) {
                fail("unknown temporary " + reg);
                return false;
            }
            s.kind = VpSource::Kind::Temporary;
            s.index = n;
        } else if (reg == "v") {
            if (!expect('['))
                return false;
            skipBlanks();
            int index = -1;
            if (!atEnd() && std::isdigit(static_cast<unsigned char>(*p_))) {
                if (!number(index, kVpAttributeCount - 1, "a vertex attribute register"))
                    return false;
            } else {
                // Names are an alternative to numbers: v[TEX0] and v[8] give the same index. An
                // unknown name leaves index at -1 for the check below.
                std::string name = word();
                for (int i = 0; i < kVpAttributeCount; ++i)
                    if (name == kAttributeNames[i] && !std::isdigit(static_cast<unsigned char>(name[0])))
                        index = i;
            }
            if (index < 0 || index >= kVpAttributeCount) {
                fail("unknown vertex attribute register");
                return false;
            }
            if (!expect(']'))
                return false;
            s.kind = VpSource::Kind::Attribute;
            s.index = index;
        } else if (reg == "c") {
            if (!expect('['))
                return false;
            skipBlanks();
            if (!atEnd() && std::isdigit(static_cast<unsigned char>(*p_))) {
                int index = 0;
                // The limit is one above the last register, so c[96] gets through to the more
                // exact message below, while c[97] is refused by number() itself.
                if (!number(index, kVpParameterCount, "a constant index"))
                    return false;
                if (index >= kVpParameterCount) {
                    fail("c[" + std::to_string(index) + "] is beyond c[95]");
                    return false;
                }
                s.kind = VpSource::Kind::Parameter;
                s.index = index;
            } else {
                std::string a = word();
                if (a != "A0" || suffix() != "x") {
                    fail("a constant index or A0.x is expected");
                    return false;
                }
                skipBlanks();
                int offset = 0;
                if (!atEnd() && (*p_ == '+' || *p_ == '-')) {
                    bool negative = *p_ == '-';
                    ++p_;
                    if (!number(offset, 64, "a relative offset"))
                        return false;
                    // The range is -64 to 63. number() lets 64 through for either sign, and this
                    // test then refuses it after a plus.
                    if (offset > 64 || (!negative && offset > 63)) {
                        fail("relative offset out of range");
                        return false;
                    }
                    if (negative)
                        offset = -offset;
                }
                // Here index holds a signed offset from A0.x, not a register number, and is 0 for
                // a plain c[A0.x].
                s.kind = VpSource::Kind::RelativeParameter;
                s.index = offset;
            }
            if (!expect(']'))
                return false;
        } else {
            fail("a source register is expected, not '" + reg + "'");
            return false;
        }
        s.swizzle = suffix();
        if (scalar && s.swizzle.size() != 1) {
            fail("a scalar operand needs one component selector");
            return false;
        }
        // Two, three or five letters end here. Unlike a write mask, a swizzle may repeat
        // components or reorder them.
        if (!s.swizzle.empty() && s.swizzle.size() != 1 && s.swizzle.size() != 4) {
            fail("a swizzle has one or four components");
            return false;
        }
        return true;
    }

    // Reports failure only through error_, which run() tests before it reads the next instruction.
    void instruction(const std::string& op, int line)
    {
        const Opcode* code = nullptr;
        for (const auto& c : kOpcodes)
            if (op == c.name)
                code = &c;
        if (!code) {
            fail("unknown instruction '" + op + "'");
            return;
        }
        VpInstruction in;
        in.op = code->op;
        in.line = line;
        if (!destination(code->op == VpOpcode::ARL, in.destination))
            return;
        for (int i = 0; i < code->sources; ++i) {
            if (!expect(','))
                return;
            VpSource s;
            if (!source(code->scalar, s))
                return;
            in.sources.push_back(s);
        }
        if (!expect(';'))
            return;
        // Reached only after the semicolon, so the list holds complete instructions.
        out_.instructions.push_back(in);
    }
};

} // namespace

const char* vpOpcodeName(VpOpcode op)
{
    return opcodeEntry(op).name;
}

bool vpOpcodeIsScalar(VpOpcode op)
{
    return opcodeEntry(op).scalar;
}

const char* vpOutputName(VpOutput output)
{
    const int i = static_cast<int>(output);
    // A value cast from an int outside the enum gives an empty name instead of reading beyond the
    // table.
    return i >= 0 && i < kVpOutputCount ? kOutputNames[i] : "";
}

ParsedVertexProgram parseVertexProgram(const char* text, size_t size)
{
    // Must come before the Parser is built, as its constructor does pointer arithmetic on the
    // text. A non-null text of size 0 goes on and fails at the header.
    if (!text) {
        ParsedVertexProgram out;
        out.errors.push_back("vp1.0: no program text");
        return out;
    }
    return Parser(text, size).run();
}

} // namespace platform
