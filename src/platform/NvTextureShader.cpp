// NvTextureShader.cpp -- "!!TS1.0" texture-shader programs as ARB fragment
// programs, and the texture-shader state behind glEnable/glTexEnvfv.
//
// Each stage i reads texture unit i: texture_2d / texture_rectangle sample it
// at (s/q, t/q); offset_2d / offset_rectangle (texN, a, b, c, d) sample it at
// (s + a·ds + c·dt, t + b·ds + d·dt), (ds, dt) being what stage N read from
// its DSDT texture; nop leaves the unit off. A stage whose result feeds an
// offset stage is a DSDT fetch and adds no colour; every other sampling stage
// goes through MODULATE, so the fragment is the primary colour times the
// samples. Fog is applied as fixed-function fog would.
#define QX_NVIDIA_GL_IMPLEMENTATION
#include "platform/NvidiaGl.h"

#include "platform/ArbPrograms.h"
#include "platform/NvidiaLayer.h"

#include <SDL.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace platform {

namespace {

// Fragment-program environment parameters the layer owns.
constexpr GLuint kOffsetMatrixParameter = 200; // + unit: (a, b, c, d)
constexpr GLuint kFogSelectParameter = 204;    // one-hot: none, linear, exp, exp2
constexpr int kStages = 4;

enum class StageOp { Nop, Texture2d, TextureRectangle, Offset2d, OffsetRectangle };

struct Stage {
    StageOp op = StageOp::Nop;
    int input = -1;                 // offset stages: the stage giving (ds, dt)
    float matrix[4] = {1, 0, 0, 1}; // offset stages: a, b, c, d
};

class TsParser {
public:
    TsParser(const char* text, size_t size) : p_(text), end_(text + size) {}

    bool run(Stage (&stages)[kStages], ErrorList& errors)
    {
        if (static_cast<size_t>(end_ - p_) < 7 || std::strncmp(p_, "!!TS1.0", 7) != 0)
            return fail("the program does not start with !!TS1.0", errors);
        p_ += 7;
        int count = 0;
        for (;;) {
            skip();
            if (unterminated_)
                return fail("a /* comment is not closed", errors);
            if (atEnd())
                break;
            if (count == kStages)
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
        while (!atEnd() && n + 1 < sizeof buffer &&
               (std::isdigit(static_cast<unsigned char>(*p_)) || std::strchr("+-.eE", *p_)))
            buffer[n++] = *p_++;
        buffer[n] = 0;
        char* stop = nullptr;
        value = std::strtof(buffer, &stop);
        if (n == 0 || stop != buffer + n || !std::isfinite(value))
            return fail("a finite number is expected", errors);
        return true;
    }

    bool statement(Stage (&stages)[kStages], int index, ErrorList& errors)
    {
        std::string name = word();
        Stage& s = stages[index];
        if (name == "nop")
            s.op = StageOp::Nop;
        else if (name == "texture_2d")
            s.op = StageOp::Texture2d;
        else if (name == "texture_rectangle")
            s.op = StageOp::TextureRectangle;
        else if (name == "offset_2d")
            s.op = StageOp::Offset2d;
        else if (name == "offset_rectangle")
            s.op = StageOp::OffsetRectangle;
        else if (name.empty())
            return fail("a stage operation is expected", errors);
        else
            return fail("stage operation '" + name + "' is not supported", errors);
        if (!expect('(', errors))
            return false;
        if (s.op == StageOp::Offset2d || s.op == StageOp::OffsetRectangle) {
            std::string tex = word();
            int input = -1;
            if (tex.size() == 4 && tex.compare(0, 3, "tex") == 0 &&
                std::isdigit(static_cast<unsigned char>(tex[3])))
                input = tex[3] - '0';
            if (input < 0 || input >= index)
                return fail("an offset stage reads an earlier stage (tex0 ... tex" +
                                std::to_string(index - 1) + ")", errors);
            if (stages[input].op != StageOp::Texture2d &&
                stages[input].op != StageOp::TextureRectangle)
                return fail("stage tex" + std::to_string(input) + " gives no offsets", errors);
            s.input = input;
            for (float& m : s.matrix)
                if (!expect(',', errors) || !number(m, errors))
                    return false;
        }
        return expect(')', errors) && expect(';', errors);
    }
};

std::string fragmentProgram(const Stage (&stages)[kStages])
{
    bool feedsOffset[kStages] = {};
    for (const Stage& s : stages)
        if (s.input >= 0)
            feedsOffset[s.input] = true;

    std::string p = "!!ARBfp1.0\n";
    p += "PARAM fogParams = state.fog.params;\n";
    p += "PARAM fogColour = state.fog.color;\n";
    p += "PARAM fogSelect = program.env[" + std::to_string(kFogSelectParameter) + "];\n";
    p += "TEMP colour, coord, fog, s0, s1, s2, s3;\n";
    p += "MOV colour, fragment.color;\n";
    for (int i = 0; i < kStages; ++i) {
        const Stage& s = stages[i];
        std::string n = std::to_string(i);
        std::string unit = "texture[" + n + "]";
        switch (s.op) {
        case StageOp::Nop:
            continue;
        case StageOp::Texture2d:
            p += "TXP s" + n + ", fragment.texcoord[" + n + "], " + unit + ", 2D;\n";
            break;
        case StageOp::TextureRectangle:
            p += "TXP s" + n + ", fragment.texcoord[" + n + "], " + unit + ", RECT;\n";
            break;
        case StageOp::Offset2d:
        case StageOp::OffsetRectangle: {
            std::string m = "program.env[" + std::to_string(kOffsetMatrixParameter + i) + "]";
            std::string in = "s" + std::to_string(s.input);
            p += "MAD coord, " + in + ".x, " + m + ".xyxy, fragment.texcoord[" + n + "];\n";
            p += "MAD coord, " + in + ".y, " + m + ".zwzw, coord;\n";
            p += "TEX s" + n + ", coord, " + unit +
                 (s.op == StageOp::Offset2d ? ", 2D;\n" : ", RECT;\n");
            break;
        }
        }
        if (!feedsOffset[i])
            p += "MUL colour, colour, s" + n + ";\n";
    }
    // Fog factor: 1, linear, exp and exp2, picked by the one-hot selector.
    p += "SUB fog.y, fogParams.z, fragment.fogcoord.x;\n";
    p += "MUL fog.y, fog.y, fogParams.w;\n";
    p += "MUL fog.z, fogParams.x, fragment.fogcoord.x;\n";
    p += "MUL fog.w, fog.z, fog.z;\n";
    p += "MUL fog.zw, fog, -1.442695;\n";
    p += "EX2 fog.z, fog.z;\n";
    p += "EX2 fog.w, fog.w;\n";
    p += "MOV fog.x, 1;\n";
    p += "DP4_SAT fog.x, fog, fogSelect;\n";
    p += "LRP result.color.xyz, fog.x, colour, fogColour;\n";
    p += "MOV result.color.w, colour.w;\n";
    p += "END\n";
    return p;
}

// One fragment program per distinct program text.
std::map<std::string, GLuint> programByText;

// The fog selector last written in each context (environment parameters
// belong to a context). Writing a program parameter makes the driver flush
// the pending drawing and validate again, so an unchanged value is not
// written: fog and texture-shader toggles then cost nothing. A value written
// while a display list is compiled is only recorded, and the list may set it
// at any later time, so from then on that context always writes.
struct FogSelectCache {
    GLfloat value[4] = {0, 0, 0, 0};
    bool known = false;
    bool trusted = true;
};
std::map<void*, FogSelectCache> fogSelectByContext;

} // namespace

void compileTextureShader(const char* text, size_t size, ErrorList& errors)
{
    Stage stages[kStages];
    if (!TsParser(text, size).run(stages, errors))
        return;
    std::string programText = fragmentProgram(stages);
    GLuint& program = programByText[programText];
    if (program == 0) {
        arb().genPrograms(1, &program);
        if (compilingDisplayList()) {
            deferProgramLoad(GL_FRAGMENT_PROGRAM_ARB, program, programText);
        } else {
            std::string message;
            if (!loadProgramString(GL_FRAGMENT_PROGRAM_ARB, program, programText, message))
                errors.push_back("ts1.0: the driver rejected the program: " + message);
        }
    }
    // The state the text stands for: these calls can be recorded in a list.
    arb().bindProgram(GL_FRAGMENT_PROGRAM_ARB, program);
    for (int i = 0; i < kStages; ++i)
        if (stages[i].input >= 0)
            arb().programEnvParameter4fv(GL_FRAGMENT_PROGRAM_ARB, kOffsetMatrixParameter + i,
                                        stages[i].matrix);
}

void enableTextureShader(bool on)
{
    if (on) {
        loadPendingPrograms();
        updateTextureShaderFog();
        glEnable(GL_FRAGMENT_PROGRAM_ARB);
    } else {
        glDisable(GL_FRAGMENT_PROGRAM_ARB);
    }
}

void setOffsetTextureMatrix(const GLfloat* matrix)
{
    GLint unit = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    unit -= GL_TEXTURE0;
    if (unit >= 0 && unit < kStages)
        arb().programEnvParameter4fv(GL_FRAGMENT_PROGRAM_ARB, kOffsetMatrixParameter + unit, matrix);
}

void updateTextureShaderFog()
{
    GLfloat select[4] = {1, 0, 0, 0};
    if (glIsEnabled(GL_FOG)) {
        GLint mode = GL_EXP;
        glGetIntegerv(GL_FOG_MODE, &mode);
        select[0] = 0;
        select[mode == GL_LINEAR ? 1 : mode == GL_EXP2 ? 3 : 2] = 1;
    }
    FogSelectCache& cache = fogSelectByContext[SDL_GL_GetCurrentContext()];
    if (compilingDisplayList()) {
        cache.trusted = false;
    } else if (cache.trusted) {
        if (cache.known && std::memcmp(cache.value, select, sizeof select) == 0)
            return;
        std::memcpy(cache.value, select, sizeof select);
        cache.known = true;
    }
    arb().programEnvParameter4fv(GL_FRAGMENT_PROGRAM_ARB, kFogSelectParameter, select);
}

void forgetContextState(void* context)
{
    fogSelectByContext.erase(context);
}

} // namespace platform
