// NvVertexProgram.cpp -- GL_NV_vertex_program state over ARB_vertex_program:
// program names, binding, c[] parameters, matrix tracking and the NV
// attribute aliasing. Programs are translated by VertexProgramTranslator.
#define QX_NVIDIA_GL_IMPLEMENTATION
#include "platform/glext/NvidiaGl.h"

#include "platform/glext/ArbPrograms.h"
#include "platform/glext/NvidiaLayer.h"
#include "platform/glext/VertexProgramTranslator.h"
#include "platform/gles/EsPrograms.h"
#include "platform/gles/GlesPath.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace platform {

namespace {

struct LoadedProgram {
    std::string body;          // translated instructions, empty until compiled
    // Compared with `tracking` to tell whether the loaded text is out of date.
    TrackingTable compiledFor; // the tracking the loaded ARB text assumes
};

// The programs and the tracking are the share group's (every context the
// show makes shares its programs, and all of them track the same matrices);
// the binding is the context's, and a thread draws on one context at a time.
std::unordered_map<GLuint, LoadedProgram> programs;
thread_local GLuint boundProgram = 0;
// One table for all programs, with one entry per four c[] registers, as a matrix fills four rows.
TrackingTable tracking;

// Reloads the bound program when the tracking it was assembled for is no
// longer the current one (tracked rows are part of the ARB text).
void refreshBoundProgram()
{
    auto it = programs.find(boundProgram);
    if (it == programs.end() || it->second.body.empty() || it->second.compiledFor == tracking)
        return;
    // Noted before the load, so a text the driver rejects is not tried again on every bind.
    it->second.compiledFor = tracking;
    std::string text = assembleVertexProgram(it->second.body, tracking);
    if (compilingDisplayList()) {
        deferProgramLoad(GL_VERTEX_PROGRAM_ARB, boundProgram, text);
        return;
    }
    std::string message;
    if (!loadProgramString(GL_VERTEX_PROGRAM_ARB, boundProgram, text, message))
        std::fprintf(stderr, "vp1.0: reloading program %u failed: %s\n", boundProgram,
                     message.c_str());
}

} // namespace

void compileVertexProgram(const char* text, size_t size, ErrorList& errors)
{
    LayerGuard guard(layerLock());
    if (boundProgram == 0) {
        errors.push_back("vp1.0: no vertex program is bound");
        return;
    }
    if (gles::esActive()) {
        std::string error;
        if (!gles::loadVertexProgram(boundProgram, std::string(text, size), error))
            errors.push_back(error);
        return;
    }
    VertexProgramText parsed = translateVertexProgram(text, size);
    if (!parsed.ok()) {
        errors.insert(errors.end(), parsed.errors.begin(), parsed.errors.end());
        return;
    }
    LoadedProgram& program = programs[boundProgram];
    program.body = parsed.body;
    program.compiledFor = tracking;
    std::string arbText = assembleVertexProgram(program.body, tracking);
    if (compilingDisplayList()) {
        deferProgramLoad(GL_VERTEX_PROGRAM_ARB, boundProgram, arbText);
        return;
    }
    std::string message;
    if (!loadProgramString(GL_VERTEX_PROGRAM_ARB, boundProgram, arbText, message))
        errors.push_back("vp1.0: the driver rejected the program: " + message);
}

void nvGenPrograms(GLsizei n, GLuint* ids)
{
    arb().genPrograms(n, ids);
}

void nvDeletePrograms(GLsizei n, const GLuint* ids)
{
    LayerGuard guard(layerLock());
    for (GLsizei i = 0; i < n; ++i) {
        if (gles::esActive())
            gles::deleteVertexProgram(ids[i]);
        programs.erase(ids[i]);
        if (ids[i] == boundProgram)
            boundProgram = 0;
    }
    arb().deletePrograms(n, ids);
}

void nvBindProgram(GLenum target, GLuint id)
{
    LayerGuard guard(layerLock());
    loadPendingPrograms();
    arb().bindProgram(target, id);
    if (target != GL_VERTEX_PROGRAM_NV)
        return;
    boundProgram = id;
    if (gles::esActive()) {
        gles::bindVertexProgram(id);
        return;
    }
    refreshBoundProgram();
}

void nvTrackMatrix(GLenum target, GLuint address, GLenum matrix, GLenum transform)
{
    if (target != GL_VERTEX_PROGRAM_NV || address % 4 != 0 || address >= kVpConstantCount)
        return;
    TrackedMatrix t;
    if (matrix == GL_MODELVIEW || matrix == GL_PROJECTION || matrix == GL_TEXTURE ||
        matrix == GL_MODELVIEW_PROJECTION_NV) {
        t.matrix = matrix;
        t.transform = transform;
        if (matrix == GL_TEXTURE) {
            GLint unit = GL_TEXTURE0;
            glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
            t.textureUnit = unit - GL_TEXTURE0;
        }
    } else if (matrix != GL_NONE) {
        std::fprintf(stderr, "vp1.0: matrix 0x%x cannot be tracked here\n", matrix);
        return;
    }
    LayerGuard guard(layerLock());
    tracking[address / 4] = t;
    if (gles::esActive()) {
        gles::trackMatrix(address, t.matrix, t.transform, t.textureUnit);
        return;
    }
    refreshBoundProgram();
}

void nvProgramParameter4f(GLenum target, GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w)
{
    if (target == GL_VERTEX_PROGRAM_NV && index < static_cast<GLuint>(kVpConstantCount) &&
        gles::esActive()) {
        const GLfloat v[4] = {x, y, z, w};
        gles::programParameter(index, v);
        return;
    }
    if (target == GL_VERTEX_PROGRAM_NV && index < static_cast<GLuint>(kVpConstantCount))
        arb().programEnvParameter4f(GL_VERTEX_PROGRAM_ARB, index, x, y, z, w);
}

void nvProgramParameter4fv(GLenum target, GLuint index, const GLfloat* v)
{
    nvProgramParameter4f(target, index, v[0], v[1], v[2], v[3]);
}

// In NV the generic attributes are the conventional ones; the translated
// programs read the conventional bindings, so the values go there.
void nvVertexAttrib4f(GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w)
{
    switch (index) {
    // Attribute 0 is the position and emits the vertex, so the other attributes of that vertex
    // have to be set before it.
    case 0: glVertex4f(x, y, z, w); break;
    case 2: glNormal3f(x, y, z); break;
    case 3: glColor4f(x, y, z, w); break;
    case 4: glSecondaryColor3f(x, y, z); break;
    case 5: glFogCoordf(x); break;
    case 1:
    case 6:
    case 7: glVertexAttrib4f(index, x, y, z, w); break;
    default:
        // Attributes 8 to 15 are texture coordinates 0 to 7: index 10 goes to GL_TEXTURE2. From 16
        // on the call has no effect.
        if (index >= 8 && index < 16)
            glMultiTexCoord4f(GL_TEXTURE0 + (index - 8), x, y, z, w);
        break;
    }
}

void nvVertexAttrib4fv(GLuint index, const GLfloat* v)
{
    nvVertexAttrib4f(index, v[0], v[1], v[2], v[3]);
}

} // namespace platform
