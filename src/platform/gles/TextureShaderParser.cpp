// TextureShaderParser.cpp -- the "!!TS1.0" grammar: up to four stage
// calls "op(args);", with #, // and /* */ comments.
#include "platform/gles/TextureShaderParser.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

using ErrorList = std::vector<std::string>;

// Reads a program by moving one pointer forward through the text, without a separate token list.
// run checks the header and then calls statement once per stage, which takes the text apart with
// word, expect and number. Each of those calls skip first, so blanks and comments may stand
// between tokens. The first failure records one message with the current line and passes false up
// to the caller, so stages read before it stay filled in.
class TsParser {
public:
    TsParser(const char* text, size_t size) : p_(text), end_(text + size) {}

    bool run(TsStage (&stages)[kTsStageCount], ErrorList& errors)
    {
        // The length is tested first because the text need not end in a NUL, and a shorter one
        // would be read past its end.
        if (static_cast<size_t>(end_ - p_) < 7 || std::strncmp(p_, "!!TS1.0", 7) != 0)
            return fail("the program does not start with !!TS1.0", errors);
        p_ += 7;
        int count = 0;
        for (;;) {
            skip();
            // This test has to come before atEnd: an open comment also leaves the pointer at the
            // end, and the text would pass as complete.
            if (unterminated_)
                return fail("a /* comment is not closed", errors);
            if (atEnd())
                break;
            // Reached only when more text follows, so blanks or comments after the fourth stage
            // are accepted, while a fifth statement is refused before it could write outside
            // stages.
            if (count == kTsStageCount)
                return fail("more than four stages", errors);
            if (!statement(stages, count, errors))
                return false;
            ++count;
        }
        return true;
    }

private:
    const char* p_;
    const char* end_;
    int line_ = 1;
    bool unterminated_ = false; // a /* comment runs to the end of the text

    bool atEnd() const { return p_ >= end_ || !*p_; }

    bool fail(const std::string& what, ErrorList& errors)
    {
        errors.push_back("ts1.0: line " + std::to_string(line_) + ": " + what);
        return false;
    }

    void skip()
    {
        while (!atEnd()) {
            if (*p_ == '#' || (*p_ == '/' && p_ + 1 < end_ && p_[1] == '/')) {
                // The newline itself is left for the white space branch, which counts it; stepping
                // over it here would make later line numbers too low.
                while (!atEnd() && *p_ != '\n')
                    ++p_;
            } else if (*p_ == '/' && p_ + 1 < end_ && p_[1] == '*') {
                p_ += 2;
                while (!atEnd() && !(*p_ == '*' && p_ + 1 < end_ && p_[1] == '/')) {
                    if (*p_ == '\n')
                        ++line_;
                    ++p_;
                }
                if (atEnd()) {
                    unterminated_ = true;
                    return;
                }
                p_ += 2;
            } else if (std::isspace(static_cast<unsigned char>(*p_))) {
                if (*p_ == '\n')
                    ++line_;
                ++p_;
            } else {
                break;
            }
        }
    }

    std::string word()
    {
        skip();
        std::string w;
        while (!atEnd() && (std::isalnum(static_cast<unsigned char>(*p_)) || *p_ == '_'))
            w += *p_++;
        return w;
    }

    bool expect(char c, ErrorList& errors)
    {
        skip();
        if (atEnd() || *p_ != c)
            return fail(std::string("'") + c + "' is expected", errors);
        ++p_;
        return true;
    }

    bool number(float& value, ErrorList& errors)
    {
        skip();
        char buffer[64];
        size_t n = 0;
        // Takes at most 63 characters, leaving room for the NUL that strtof needs. The rest of a
        // longer number stays in the text and fails at the next comma or bracket.
        while (!atEnd() && n + 1 < sizeof buffer &&
               (std::isdigit(static_cast<unsigned char>(*p_)) || std::strchr("+-.eE", *p_)))
            buffer[n++] = *p_++;
        buffer[n] = 0;
        char* stop = nullptr;
        value = std::strtof(buffer, &stop);
        // strtof must use up the whole run: "1-2" is collected as one piece but stops after the 1,
        // so it is refused. "1e50" overflows a float to infinity and is refused too.
        if (n == 0 || stop != buffer + n || !std::isfinite(value))
            return fail("a finite number is expected", errors);
        return true;
    }

    bool statement(TsStage (&stages)[kTsStageCount], int index, ErrorList& errors)
    {
        std::string name = word();
        TsStage& s = stages[index];
        if (name == "nop")
            s.op = TsStageOp::Nop;
        else if (name == "texture_2d")
            s.op = TsStageOp::Texture2d;
        else if (name == "texture_rectangle")
            s.op = TsStageOp::TextureRectangle;
        else if (name == "offset_2d")
            s.op = TsStageOp::Offset2d;
        else if (name == "offset_rectangle")
            s.op = TsStageOp::OffsetRectangle;
        else if (name.empty())
            return fail("a stage operation is expected", errors);
        else
            return fail("stage operation '" + name + "' is not supported", errors);
        if (!expect('(', errors))
            return false;
        if (s.op == TsStageOp::Offset2d || s.op == TsStageOp::OffsetRectangle) {
            std::string tex = word();
            int input = -1;
            if (tex.size() == 4 && tex.compare(0, 3, "tex") == 0 &&
                std::isdigit(static_cast<unsigned char>(tex[3])))
                input = tex[3] - '0';
            // Only stages already read can be named: stage 2 may use tex0 or tex1, but not tex2 or
            // tex3. The GLSL back end relies on this for its order of declarations.
            if (input < 0 || input >= index)
                return fail("an offset stage reads an earlier stage (tex0 ... tex" +
                                std::to_string(index - 1) + ")", errors);
            // Offsets come from a plain texture read only, so a nop or another offset stage cannot
            // be the source and offset stages never chain.
            if (stages[input].op != TsStageOp::Texture2d &&
                stages[input].op != TsStageOp::TextureRectangle)
                return fail("stage tex" + std::to_string(input) + " gives no offsets", errors);
            s.input = input;
            for (float& m : s.matrix)
                if (!expect(',', errors) || !number(m, errors))
                    return false;
        }
        return expect(')', errors) && expect(';', errors);
    }
};

} // namespace

bool parseTextureShader(const char* text, size_t size, TsStage (&stages)[kTsStageCount],
                        std::vector<std::string>& errors)
{
    // A null text is read as an empty one, so the caller gets the usual missing header error.
    if (!text) {
        text = "";
        size = 0;
    }
    return TsParser(text, size).run(stages, errors);
}

} // namespace platform
