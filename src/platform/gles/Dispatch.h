// Dispatch.h -- the table every gl* call of the show jumps through.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

namespace gles {

struct GlTable {
#define QX_GL_FUNCTION(ret, name, params, args) ret(GLAPIENTRY* name) params;
#include "platform/gles/GlFunctionList.inc"
#undef QX_GL_FUNCTION
};

extern GlTable glTable;

// Every slot back to the GL library's own function (the desktop path).
void useLibraryEntryPoints();

} // namespace gles
