// GlesPath.cpp -- the switch between the desktop and the ES path, and the
// ES 3.0 entry points the emulation is given.
#include "platform/gles/GlesPath.h"

#include "platform/gles/Dispatch.h"
#include "platform/gles/EsCalls.h"
#include "platform/gles/EsEmulation.h"
#include "platform/gles/EsInternal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gles {

// Chooses between the desktop and the ES path, loads the ES entry points into this table and
// passes context changes on to the emulation. startEs fills the table, checks the version,
// installs the emulation and only then sets the flag that esActive returns. The context and flush
// functions test that flag and do nothing while it is false. The table has to be filled before a
// call goes through it, startEs's own version query included.
EsCalls es;

const char* const kEsFunctionNames[] = {
#define QX_ES_FUNCTION(ret, name, params, args) "gl" #name,
#include "platform/gles/EsFunctionList.inc"
#undef QX_ES_FUNCTION
    nullptr};

namespace {

bool installed = false;

bool loadEs(ProcLoader load)
{
    // A missing entry point does not end the loading, so one run names each absent function before
    // the result turns out false.
    bool complete = true;
#define QX_ES_FUNCTION(ret, name, params, args)                                   \
    es.name = reinterpret_cast<decltype(es.name)>(load("gl" #name));             \
    if (!es.name) {                                                               \
        std::printf("platform: the OpenGL ES driver has no gl%s\n", #name);       \
        complete = false;                                                         \
    }
#include "platform/gles/EsFunctionList.inc"
#undef QX_ES_FUNCTION
    return complete;
}

} // namespace

bool esRequested()
{
    static const bool requested = [] {
        const char* value = std::getenv("QUORVEX_GL");
        if (!value || !*value)
            return false;
        if (std::strcmp(value, "es3") == 0)
            return true;
        if (std::strcmp(value, "desktop") != 0)
            std::printf("platform: QUORVEX_GL=%s is neither es3 nor desktop; drawing through the desktop GL\n",
                        value);
        return false;
    }();
    return requested;
}

bool esActive()
{
    return installed;
}

bool startEs(ProcLoader load, void* context)
{
    // A second call loads nothing: the entry points found with the first context stay in use, and
    // only the context is selected.
    if (installed) {
        contextCurrent(context);
        return true;
    }
    if (!loadEs(load))
        return false;
    const char* version = reinterpret_cast<const char*>(es.GetString(GL_VERSION));
    int major = 0, minor = 0;
    // Both numbers must be read. "OpenGL ES 3.2" gives major 3 and passes, while a desktop string
    // such as "4.6.0" fails at the prefix with no number read.
    if (!version || std::sscanf(version, "OpenGL ES %d.%d", &major, &minor) != 2 || major < 3) {
        std::printf("platform: the context is not OpenGL ES 3.0 or later (%s)\n", version ? version : "no version");
        return false;
    }
    installEmulation();
    installed = true;
    selectContext(context);
    return true;
}

void contextCurrent(void* context)
{
    if (installed)
        selectContext(context);
}

void contextCurrentOnSharedDriver(void* context)
{
    if (!installed)
        return;
    selectContext(context);
    detail::resendToDriver();
}

void contextDeleted(void* context)
{
    if (installed)
        forgetContext(context);
}

void flushPending()
{
    if (installed)
        flushBatch();
}

} // namespace gles
