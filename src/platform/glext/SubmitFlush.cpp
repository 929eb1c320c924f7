// SubmitFlush.cpp -- the periodic flush on a monotonic clock.
#include "platform/glext/SubmitFlush.h"

#include <SDL.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <map>

namespace platform {

namespace {

double nowSeconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double readPeriod()
{
    // 0.5 - 1 ms of submission per flush measured best on llvmpipe: shorter
    // periods pay the driver's per-flush cost too often.
    const double kDefault = 0.00075;
    const char* text = std::getenv("QUORVEX_FLUSH_MS");
    if (!text || !*text)
        return kDefault;
    char* end = nullptr;
    double ms = std::strtod(text, &end);
    if (*end != '\0' || !(ms >= 0) || ms > 1000)
        return kDefault;
    return ms / 1000.0;
}

const double period = readPeriod();
// Each thread that draws submits on its own context, so the period and the
// fences are counted per thread.
thread_local double lastFlush = 0.0;
std::atomic<long> flushes{0};

// Per context, the fence set with its last periodic flush. A flush hands
// llvmpipe's threads one more batch; while they are still on the last one
// (a busy machine, a long fill) another would only make the main thread wait
// for a free batch, so none is made until the fence has passed.
thread_local std::map<void*, GLsync> lastFence;

} // namespace

void flushIfDue()
{
    if (period <= 0)
        return;
    const double now = nowSeconds();
    if (now - lastFlush < period)
        return;
    lastFlush = now;
    GLsync& fence = lastFence[SDL_GL_GetCurrentContext()];
    if (fence) {
        if (glClientWaitSync(fence, 0, 0) == GL_TIMEOUT_EXPIRED)
            return;
        glDeleteSync(fence);
    }
    fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    ++flushes;
}

void forgetFlushes(void* context)
{
    lastFence.erase(context);
}

void noteFlushed()
{
    lastFlush = nowSeconds();
}

double flushPeriod()
{
    return period;
}

long periodicFlushes()
{
    return flushes;
}

} // namespace platform
