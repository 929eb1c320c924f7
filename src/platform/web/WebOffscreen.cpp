// WebOffscreen.cpp -- the show's off-screen contexts in the browser: a
// framebuffer object of the one WebGL context, with an emulated context of
// the ES layer of its own (its own GL 1.x state, matrices and bindings). All
// objects are shared, as the show's shared pbuffers' are.
#include "platform/sdl/OffscreenContext.h"

#include "platform/gles/GlesPath.h"
#include "platform/glext/NvidiaLayer.h"
#include "platform/glext/SubmitFlush.h"
#include "platform/web/WebPage.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace platform {

namespace {
void* const kWindowContext = reinterpret_cast<void*>(1);
} // namespace

OffscreenContext::~OffscreenContext()
{
    release();
}

bool OffscreenContext::create(int width, int height, bool)
{
    if (created())
        release(); // made again, with the new size
    if (!currentWebContext() || width <= 0 || height <= 0)
        return false;
    // A fresh address for the emulation's state of this context.
    context = new char;
    width_ = width;
    height_ = height;
    makeWebContextCurrent(context);
    bool complete = target.create(width, height, GL_DEPTH_COMPONENT24);
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
    makeWebContextCurrent(kWindowContext);
    if (!complete) {
        release();
        return false;
    }
    return true;
}

bool OffscreenContext::makeCurrent()
{
    if (!context)
        return false;
    makeWebContextCurrent(context);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    return true;
}

bool OffscreenContext::restoreWindow()
{
    makeWebContextCurrent(kWindowContext);
    return true;
}

void OffscreenContext::release()
{
    if (!context)
        return;
    makeWebContextCurrent(context);
    target.destroy();
    target = RenderbufferTarget{};
    makeWebContextCurrent(kWindowContext);
    gles::contextDeleted(context);
    forgetContextState(context);
    forgetFlushes(context);
    delete static_cast<char*>(context);
    context = nullptr;
}

} // namespace platform
