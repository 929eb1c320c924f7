// NvParse.cpp -- the program compiler entry (nvparse), its error list, the
// deferred program loads and the core GL calls that take NVIDIA or SGIX enums.
#define QX_NVIDIA_GL_IMPLEMENTATION
#include "platform/glext/NvidiaGl.h"

#include "platform/glext/ArbPrograms.h"
#include "platform/glext/NvidiaLayer.h"
#include "platform/glext/SubmitFlush.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// Owns the text of the last nvparse() call's errors; messagePointers holds c_str() pointers into
// these strings, so the two are rebuilt together.
ErrorList messages;
// Starts with the terminating null, so reading the errors before the first nvparse() gives an
// empty list.
std::vector<const char*> messagePointers{nullptr};

struct PendingLoad {
    GLenum target;
    GLuint program;
    std::string text;
};
// Guarded by layerLock() and loaded in queue order; it holds at most one entry for a target and
// program pair.
std::vector<PendingLoad> pending;

bool startsWith(const char* text, size_t size, const char* header)
{
    size_t n = std::strlen(header);
    return size >= n && std::strncmp(text, header, n) == 0;
}

} // namespace

// The lock is recursive because layer functions nest while holding it: nvparse() calls
// loadPendingPrograms() and the compilers, which take it again on the same thread.
std::recursive_mutex& layerLock()
{
    static std::recursive_mutex lock;
    return lock;
}

void nvparse(const char* text)
{
    LayerGuard guard(layerLock());
    messages.clear();
    // Older queued texts go in first, so that none of them can later overwrite a program the
    // compile below loads directly. Inside a display list this does nothing and the queue stays.
    loadPendingPrograms();
    size_t size = text ? std::strlen(text) : 0;
    if (!text)
        messages.push_back("nvparse: no program text");
    else if (startsWith(text, size, "!!VP1.0"))
        compileVertexProgram(text, size, messages);
    else if (startsWith(text, size, "!!TS1.0"))
        compileTextureShader(text, size, messages);
    else
        messages.push_back("nvparse: unknown program type (expected !!VP1.0 or !!TS1.0)");
    // Built only after compiling has finished, since appending to messages can move its strings
    // and leave earlier pointers dangling.
    messagePointers.clear();
    for (const std::string& m : messages)
        messagePointers.push_back(m.c_str());
    messagePointers.push_back(nullptr);
}

const char* const* nvparse_get_errors()
{
    return messagePointers.data();
}

bool compilingDisplayList()
{
    // GL_LIST_INDEX is the name of the list under construction, and 0 when there is none.
    GLint list = 0;
    glGetIntegerv(GL_LIST_INDEX, &list);
    return list != 0;
}

// Queuing A, B and then A again leaves B followed by the newer A, so only the latest text of A is
// loaded.
void deferProgramLoad(GLenum target, GLuint program, const std::string& text)
{
    LayerGuard guard(layerLock());
    // A later load of the same program replaces an earlier one.
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [&](const PendingLoad& p) {
                                     return p.target == target && p.program == program;
                                 }),
                  pending.end());
    pending.push_back({target, program, text});
}

void loadPendingPrograms()
{
    LayerGuard guard(layerLock());
    if (pending.empty() || compilingDisplayList())
        return;
    std::vector<PendingLoad> loads;
    // The queue is emptied before loading, so each entry is tried once; a failed load is reported
    // on stderr and not queued again.
    loads.swap(pending);
    for (const PendingLoad& load : loads) {
        std::string message;
        if (!loadProgramString(load.target, load.program, load.text, message))
            std::fprintf(stderr, "nvparse: loading program %u failed: %s\n", load.program,
                         message.c_str());
    }
}

bool loadProgramString(GLenum target, GLuint program, const std::string& text,
                       std::string& message)
{
    // The caller's binding is saved here and put back at the end, on failure too, because loading
    // a string requires binding its program.
    GLint previous = 0;
    arb().getProgramiv(target, GL_PROGRAM_BINDING_ARB, &previous);
    // Clears errors left by earlier GL calls, which would otherwise be taken for a failure of this
    // load.
    while (glGetError() != GL_NO_ERROR) {
    }
    arb().bindProgram(target, program);
    arb().programString(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(text.size()),
                       text.data());
    bool ok = glGetError() == GL_NO_ERROR;
    if (!ok) {
        GLint position = -1;
        glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
        const char* driver = reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
        message = std::string(driver ? driver : "") + " (at " + std::to_string(position) + ")";
    }
    arb().bindProgram(target, static_cast<GLuint>(previous));
    return ok;
}

void nvEnable(GLenum cap)
{
    flushIfDue();
    loadPendingPrograms();
    // This enum is served by the ARB fragment program switch, so it returns before reaching
    // glEnable.
    if (cap == GL_TEXTURE_SHADER_NV) {
        enableTextureShader(true);
        return;
    }
    glEnable(cap);
    // Follows glEnable because the update reads the fog state back from GL to choose the selector
    // and the program.
    if (cap == GL_FOG) {
        LayerGuard guard(layerLock());
        updateTextureShaderFog();
    }
}

void nvDisable(GLenum cap)
{
    flushIfDue();
    if (cap == GL_TEXTURE_SHADER_NV) {
        enableTextureShader(false);
        return;
    }
    glDisable(cap);
    if (cap == GL_FOG) {
        LayerGuard guard(layerLock());
        updateTextureShaderFog();
    }
}

void nvTexEnvfv(GLenum target, GLenum pname, const GLfloat* params)
{
    if (target == GL_TEXTURE_SHADER_NV && pname == GL_OFFSET_TEXTURE_MATRIX_NV)
        setOffsetTextureMatrix(params);
    else
        glTexEnvfv(target, pname, params);
}

// SGIX_shadow on ARB_shadow. GL_TEXTURE_LEQUAL_R_SGIX passes where R is at
// most the texture value, which is ARB's GL_LEQUAL.
void nvTexParameteri(GLenum target, GLenum pname, GLint param)
{
    // Any nonzero param turns the comparison on.
    if (pname == GL_TEXTURE_COMPARE_SGIX) {
        glTexParameteri(target, GL_TEXTURE_COMPARE_MODE,
                        param ? GL_COMPARE_R_TO_TEXTURE : GL_NONE);
    } else if (pname == GL_TEXTURE_COMPARE_OPERATOR_SGIX) {
        glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC,
                        param == GL_TEXTURE_GEQUAL_R_SGIX ? GL_GEQUAL : GL_LEQUAL);
    } else {
        glTexParameteri(target, pname, param);
    }
}

// DSDT maps become two-channel float textures. The offsets are kept as
// given, without the [-1, 1] range of the NV format's signed bytes: the
// callers' maps run to tens of units and set their on-screen size through
// the offset matrix, and the float texture holds them exactly.
void nvTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                  GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels)
{
    bool dsdt = internalFormat == GL_DSDT_NV || internalFormat == GL_DSDT8_NV;
    if (!dsdt) {
        glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
        return;
    }
    // Null pixels pass through and only allocate the texture. Data of another type or format is
    // dropped, but the texture is still created at the requested size.
    if (pixels && !(type == GL_FLOAT && format == GL_DSDT_NV && width > 0 && height > 0)) {
        std::fprintf(stderr, "texture shader: DSDT data other than GL_FLOAT pairs is ignored\n");
        pixels = nullptr;
    }
    // Each pair lands in red and green, which the offset stages read as .x and .y of the fetched
    // texel.
    glTexImage2D(target, level, GL_RG32F, width, height, border, GL_RG, GL_FLOAT, pixels);
}

} // namespace platform
