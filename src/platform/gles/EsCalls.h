// EsCalls.h -- the OpenGL ES 3.0 entry points of the driver, the only way the
// emulation reaches it (EsFunctionList.inc names them; each is in
// <GLES3/gl3.h>, and the tests hold it so).
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

namespace gles {

struct EsCalls {
#define QX_ES_FUNCTION(ret, name, params, args) ret(GLAPIENTRY* name) params;
#include "platform/gles/EsFunctionList.inc"
#undef QX_ES_FUNCTION
};

extern EsCalls es;

// The names of EsFunctionList.inc, "gl" included, null-terminated.
extern const char* const kEsFunctionNames[];

} // namespace gles
