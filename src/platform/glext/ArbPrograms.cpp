// ArbPrograms.cpp -- looks the ARB program entry points up through SDL.
#include "platform/glext/ArbPrograms.h"

#include "platform/gles/GlesPath.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

template <typename T>
void lookUp(T& slot, const char* name)
{
    slot = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    if (!slot) {
        // Only reached when the extension test was skipped or ignored.
        std::printf("platform: the driver has no %s\n", name);
        std::exit(-1);
    }
}

} // namespace

namespace {

// On the ES path there are no ARB programs: each call does nothing, and
// programs draw with the fixed function until they are translated to GLSL.
void GLAPIENTRY noGenPrograms(GLsizei n, GLuint* programs)
{
    static GLuint next = 1;
    for (GLsizei i = 0; i < n; ++i)
        programs[i] = next++;
}
void GLAPIENTRY noDeletePrograms(GLsizei, const GLuint*) {}
void GLAPIENTRY noBindProgram(GLenum, GLuint) {}
void GLAPIENTRY noProgramString(GLenum, GLenum, GLsizei, const void*) {}
void GLAPIENTRY noProgramEnvParameter4f(GLenum, GLuint, GLfloat, GLfloat, GLfloat, GLfloat) {}
void GLAPIENTRY noProgramEnvParameter4fv(GLenum, GLuint, const GLfloat*) {}
void GLAPIENTRY noGetProgramiv(GLenum, GLenum, GLint* value)
{
    *value = 0;
}

} // namespace

const ArbProgramCalls& arb()
{
    static const ArbProgramCalls none = {noGenPrograms, noDeletePrograms, noBindProgram, noProgramString,
                                         noProgramEnvParameter4f, noProgramEnvParameter4fv, noGetProgramiv};
    if (gles::esActive())
        return none;
    static ArbProgramCalls calls;
    static bool loaded = false;
    if (!loaded) {
        lookUp(calls.genPrograms, "glGenProgramsARB");
        lookUp(calls.deletePrograms, "glDeleteProgramsARB");
        lookUp(calls.bindProgram, "glBindProgramARB");
        lookUp(calls.programString, "glProgramStringARB");
        lookUp(calls.programEnvParameter4f, "glProgramEnvParameter4fARB");
        lookUp(calls.programEnvParameter4fv, "glProgramEnvParameter4fvARB");
        lookUp(calls.getProgramiv, "glGetProgramivARB");
        loaded = true;
    }
    return calls;
}

} // namespace platform
