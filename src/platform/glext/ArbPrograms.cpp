// ArbPrograms.cpp -- looks the ARB program entry points up through SDL.
#include "platform/glext/ArbPrograms.h"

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

const ArbProgramCalls& arb()
{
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
