// Dispatch.cpp -- the gl* entry points the show calls, each one jump through
// the table of GlesPath.h.
//
// Until the ES path is installed every slot resolves, on its first call, to
// the function the system's GL library exports (libGL.so.1, the library SDL
// loads for its contexts too): the desktop path is the driver's calls,
// unchanged. GLU's own calls into GL (gluPerspective's glMultMatrixd) reach
// these definitions too, as they are the program's.
#include "platform/gles/Dispatch.h"

#include <dlfcn.h>
#include <cstdio>
#include <cstdlib>

namespace gles {

namespace {

void* libraryEntryPoint(const char* name)
{
    // The program itself may not need the library any more (its gl*
    // symbols are these), so it is opened here.
    static void* library = dlopen("libGL.so.1", RTLD_LAZY | RTLD_GLOBAL);
    void* entry = library ? dlsym(library, name) : nullptr;
    if (!entry) {
        std::printf("platform: the GL library has no %s\n", name);
        std::abort();
    }
    return entry;
}

// First call of a slot: the library's function is fetched and called.
#define QX_GL_FUNCTION(ret, name, params, args)                                          \
    ret GLAPIENTRY resolve##name params                                                 \
    {                                                                                    \
        glTable.name = reinterpret_cast<decltype(glTable.name)>(libraryEntryPoint("gl" #name)); \
        return glTable.name args;                                                        \
    }
#include "platform/gles/GlFunctionList.inc"
#undef QX_GL_FUNCTION

} // namespace

GlTable glTable = {
#define QX_GL_FUNCTION(ret, name, params, args) resolve##name,
#include "platform/gles/GlFunctionList.inc"
#undef QX_GL_FUNCTION
};

void useLibraryEntryPoints()
{
#define QX_GL_FUNCTION(ret, name, params, args) glTable.name = resolve##name;
#include "platform/gles/GlFunctionList.inc"
#undef QX_GL_FUNCTION
}

} // namespace gles

extern "C" {
#define QX_GL_FUNCTION(ret, name, params, args) \
    ret GLAPIENTRY gl##name params { return gles::glTable.name args; }
#include "platform/gles/GlFunctionList.inc"
#undef QX_GL_FUNCTION
}
