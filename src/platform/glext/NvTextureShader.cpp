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
#include "platform/glext/NvidiaGl.h"

#include "platform/glext/ArbPrograms.h"
#include "platform/glext/NvidiaLayer.h"
#include "platform/gles/TextureShaderParser.h"
#include "platform/gles/EsPrograms.h"
#include "platform/gles/GlesPath.h"

#include <SDL.h>

#include <array>
#include <cstring>
#include <map>
#include <string>

namespace platform {

namespace {

// Fragment-program environment parameters the layer owns.
constexpr GLuint kOffsetMatrixParameter = 200; // + unit: (a, b, c, d)
constexpr GLuint kFogSelectParameter = 204;    // one-hot: none, linear, exp, exp2
constexpr int kStages = kTsStageCount;
using StageOp = TsStageOp;
using Stage = TsStage;

// Fog modes a program is made for: kAnyFog reads the selector.
constexpr int kAnyFog = -1, kNoFog = 0, kLinearFog = 1, kExpFog = 2, kExp2Fog = 3;
constexpr int kFogModes = 4;

std::string fragmentProgram(const Stage (&stages)[kStages], int fog)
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
    // Fog factor: 1, linear, exp or exp2. The general program picks it by
    // the one-hot selector; a program made for one fog mode computes only
    // that factor (the same instructions, so the same colours).
    if (fog == kNoFog) {
        p += "MOV result.color, colour;\n";
    } else {
        if (fog == kAnyFog || fog == kLinearFog) {
            p += "SUB fog.y, fogParams.z, fragment.fogcoord.x;\n";
            p += "MUL fog.y, fog.y, fogParams.w;\n";
        }
        if (fog == kAnyFog || fog == kExpFog || fog == kExp2Fog) {
            p += "MUL fog.z, fogParams.x, fragment.fogcoord.x;\n";
            p += "MUL fog.w, fog.z, fog.z;\n";
            p += "MUL fog.zw, fog, -1.442695;\n";
        }
        if (fog == kAnyFog || fog == kExpFog)
            p += "EX2 fog.z, fog.z;\n";
        if (fog == kAnyFog || fog == kExp2Fog)
            p += "EX2 fog.w, fog.w;\n";
        if (fog == kAnyFog) {
            p += "MOV fog.x, 1;\n";
            p += "DP4_SAT fog.x, fog, fogSelect;\n";
        } else {
            const char* factor = fog == kLinearFog ? "y" : fog == kExpFog ? "z" : "w";
            p += std::string("MOV_SAT fog.x, fog.") + factor + ";\n";
        }
        p += "LRP result.color.xyz, fog.x, colour, fogColour;\n";
        p += "MOV result.color.w, colour.w;\n";
    }
    p += "END\n";
    return p;
}

// One fragment program per distinct program text, and beside it one per
// fog mode: the general program is what a display list binds; when the
// texture shaders are enabled (or the fog changes) with it bound, the one
// made for the current fog is bound instead, which skips the fog
// arithmetic a fragment does not need.
std::map<std::string, GLuint> programByText;
std::map<GLuint, std::array<GLuint, kFogModes>> programsByFog; // general → per fog mode
std::map<GLuint, GLuint> generalOf; // each program of ours → its general program

void loadOrDefer(GLuint program, const std::string& text, ErrorList& errors)
{
    if (compilingDisplayList()) {
        deferProgramLoad(GL_FRAGMENT_PROGRAM_ARB, program, text);
    } else {
        std::string message;
        if (!loadProgramString(GL_FRAGMENT_PROGRAM_ARB, program, text, message))
            errors.push_back("ts1.0: the driver rejected the program: " + message);
    }
}

int currentFogMode()
{
    if (!glIsEnabled(GL_FOG))
        return kNoFog;
    GLint mode = GL_EXP;
    glGetIntegerv(GL_FOG_MODE, &mode);
    return mode == GL_LINEAR ? kLinearFog : mode == GL_EXP2 ? kExp2Fog : kExpFog;
}

// Binds the program of the current fog mode when one of ours is bound.
void bindProgramForFog()
{
    if (compilingDisplayList())
        return;
    GLint bound = 0;
    arb().getProgramiv(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &bound);
    auto general = generalOf.find(static_cast<GLuint>(bound));
    if (general == generalOf.end())
        return;
    const GLuint wanted = programsByFog[general->second][currentFogMode()];
    if (wanted != static_cast<GLuint>(bound))
        arb().bindProgram(GL_FRAGMENT_PROGRAM_ARB, wanted);
}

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
    LayerGuard guard(layerLock());
    if (gles::esActive()) {
        std::string error;
        unsigned id = gles::loadTextureShader(std::string(text, size), error);
        if (id)
            gles::selectTextureShader(id);
        else
            errors.push_back(error);
        return;
    }
    Stage stages[kStages];
    if (!parseTextureShader(text, size, stages, errors))
        return;
    std::string programText = fragmentProgram(stages, kAnyFog);
    GLuint& program = programByText[programText];
    if (program == 0) {
        arb().genPrograms(1, &program);
        loadOrDefer(program, programText, errors);
        generalOf[program] = program;
        std::array<GLuint, kFogModes>& byFog = programsByFog[program];
        arb().genPrograms(kFogModes, byFog.data());
        for (int fog = 0; fog < kFogModes; ++fog) {
            loadOrDefer(byFog[fog], fragmentProgram(stages, fog), errors);
            generalOf[byFog[fog]] = program;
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
    LayerGuard guard(layerLock());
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
    if (unit >= 0 && unit < kStages && gles::esActive())
        gles::offsetTextureMatrix(unit, matrix);
    else if (unit >= 0 && unit < kStages)
        arb().programEnvParameter4fv(GL_FRAGMENT_PROGRAM_ARB, kOffsetMatrixParameter + unit, matrix);
}

void updateTextureShaderFog()
{
    LayerGuard guard(layerLock());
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
        if (cache.known && std::memcmp(cache.value, select, sizeof select) == 0) {
            bindProgramForFog(); // a list may have bound a general program
            return;
        }
        std::memcpy(cache.value, select, sizeof select);
        cache.known = true;
    }
    arb().programEnvParameter4fv(GL_FRAGMENT_PROGRAM_ARB, kFogSelectParameter, select);
    bindProgramForFog();
}

void forgetContextState(void* context)
{
    LayerGuard guard(layerLock());
    fogSelectByContext.erase(context);
}

} // namespace platform
