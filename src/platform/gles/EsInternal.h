// EsInternal.h -- what the files of the ES emulation share: the active
// context, the textures, the program selection, the batch and the display
// lists, and the emulated functions the table is filled with.
#pragma once

#include "platform/gles/Dispatch.h"
#include "platform/gles/EsCalls.h"
#include "platform/gles/EsEmulation.h"
#include "platform/gles/FixedFunctionProgram.h"
#include "platform/gles/TextureShaderGlsl.h"

#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace gles::detail {

// Contexts (EsContexts.cpp) ------------------------------------------------

extern ContextState* active;
ContextState& S();
void setError(GLenum error);

// Textures (EsTextures.cpp) ------------------------------------------------

// Textures are shared between the show's contexts: what is known of each
// lives outside the contexts.
struct TextureInfo {
    int width = 0, height = 0;
    GLint internalFormat = GL_RGBA;
    TextureBase base = TextureBase::Rgba;
    bool rectangle = false, generateMipmap = false;
    bool depth = false, compare = false; // a depth texture, compared (shadow maps)
};
extern std::unordered_map<GLuint, TextureInfo> textures;

bool isTextureTarget(GLenum target);
void bindNative(int unit, GLuint name);
int channelsOf(GLenum format);

// Programs (EsProgramSelection.cpp) ----------------------------------------

extern GLuint boundVertexProgram;
extern float genericAttribute[16][4];

// Wide lines under a vertex program: the window positions are the program's,
// so its vertex shader runs twice per corner, on the other end of the
// segment first, and the corner is offset along the minor axis of the two
// positions. The other end's attributes come in at locations the program
// does not read (`otherLocation`).
struct WideLineProgram {
    bool ok = false;
    std::string source;
    std::vector<std::pair<int, int>> others; // (attribute v[N], location of its other-end copy)
};
const WideLineProgram& wideLineProgram(GLuint id);

// The batch's other ends, corner by corner, when it holds such wide lines.
extern bool batchIsProgramWideLines;
extern std::vector<StreamVertex> otherEnds;

// NVIDIA texture shaders: texture shader n is textureShaders[n - 1].
extern std::vector<GlslTextureShader> textureShaders;

struct Program {
    GLuint name = 0;
    GLint registers = -1; // qx_c of a vertex program
    GLint offsetMatrix = -1; // qx_offsetMatrix of a texture shader
    GLint viewportSize = -1, viewportOrigin = -1, lineWidth = -1; // wide lines under a vertex program
    GLint modelview, projection, modelviewProjection, normalMatrix, pointSize, alphaRef, fogColour, fogParameters;
    GLint matAmbient, matDiffuse, matSpecular, matEmission, modelAmbient, shininess;
    GLint lightPosition, lightAmbient, lightDiffuse, lightSpecular, lightSpot, lightAttenuation;
    GLint textureMatrix[kTextureUnits], texGenPlane[kTextureUnits], sampler[kTextureUnits];
    GLint texelScale[kTextureUnits], envColour[kTextureUnits];
    unsigned attributes = 0; // bit l: the vertex shader reads the attribute at location l
};

// Each context keeps its own programs: a pbuffer's context may share
// nothing with the window's.
extern std::map<const ContextState*, std::unordered_map<std::string, Program>> programCaches;

const Program& programFor(const ProgramKey& key);
// The texture a unit draws with: rectangle before 2D, as GL ranks them.
GLuint unitTexture(const ContextState& s, int unit, unsigned char& target);
bool drawsWithVertexProgram(const ContextState& s);
ProgramKey keyFor(const ContextState& s, Primitive kind);
void setUniforms(const ContextState& s, const Program& p, const ProgramKey& key);

// The batch (EsDrawing.cpp) ------------------------------------------------

// Every call that changes or reads state draws what waits first.
inline void touch()
{
    if (active && !active->batch.empty())
        flushBatch();
}

// One GL primitive (glBegin's mode) of vertices into the batch.
void assemble(GLenum mode, const std::vector<StreamVertex>& v);
StreamVertex arrayVertex(GLint index);
GLint elementAt(GLenum type, const void* indices, GLsizei i);
ClientArray* clientArray(GLenum array);

// The state mirror (EsStateMirror.cpp) -------------------------------------

void applyPixelStore();
// The active context's mirrored state to the driver again, and its record of
// what the driver has bound forgotten: for contexts that share one driver
// context (the browser's).
void resendToDriver();

// Display lists (EsEmulatedFunctions.cpp) ----------------------------------

extern GLuint compilingList;
extern std::vector<std::function<void()>>* compiling;
void record(std::function<void()> command);

// The emulated functions, em<Name> for each function of the table ----------

#define QX_ES_API(ret, name, params) ret GLAPIENTRY em##name params

#define QX_GL_FUNCTION(ret, name, params, args) QX_ES_API(ret, name, params);
#include "platform/gles/GlFunctionList.inc"
#undef QX_GL_FUNCTION

} // namespace gles::detail
