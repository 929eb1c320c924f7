// ArbPrograms.h -- the ARB_vertex_program / ARB_fragment_program entry
// points the NVIDIA layer is built on. The GL library exports only core
// functions, so these are looked up in the driver on first use.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

namespace platform {

struct ArbProgramCalls {
    PFNGLGENPROGRAMSARBPROC genPrograms;
    PFNGLDELETEPROGRAMSARBPROC deletePrograms;
    PFNGLBINDPROGRAMARBPROC bindProgram;
    PFNGLPROGRAMSTRINGARBPROC programString;
    PFNGLPROGRAMENVPARAMETER4FARBPROC programEnvParameter4f;
    PFNGLPROGRAMENVPARAMETER4FVARBPROC programEnvParameter4fv;
    PFNGLGETPROGRAMIVARBPROC getProgramiv;
};

// The entry points, loaded from the current context's driver on first call.
const ArbProgramCalls& arb();

} // namespace platform
