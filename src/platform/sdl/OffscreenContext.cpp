// OffscreenContext.cpp -- second SDL/GL context on the window plus one
// framebuffer object inside it.
#include "platform/sdl/OffscreenContext.h"

#include "platform/gles/GlesPath.h"
#include "platform/glext/NvidiaLayer.h"
#include "platform/sdl/SdlDisplay.h"
#include "platform/glext/SubmitFlush.h"

#include <SDL.h>
#include <GL/glext.h>

namespace platform {

OffscreenContext::~OffscreenContext()
{
    release();
}

bool OffscreenContext::create(int width, int height, bool shareObjects)
{
    SDL_Window* window = sdlWindow();
    SDL_GLContext windowContext = sdlWindowContext();
    if (created())
        release(); // made again, with the new size
    if (!window || !windowContext || width <= 0 || height <= 0)
        return false;
    gles::flushPending();
    if (SDL_GL_MakeCurrent(window, windowContext) != 0)
        return false;
    gles::contextCurrent(windowContext);
    // SDL shares with whichever context is current at creation, hence the switch to the window's
    // context first. The attribute is global, so it goes back to 0 below, or later contexts would
    // share too.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, shareObjects ? 1 : 0);
    SDL_GLContext made = SDL_GL_CreateContext(window); // becomes current
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (!made) {
        SDL_GL_MakeCurrent(window, windowContext);
        return false;
    }
    gles::contextCurrent(made);
    // Stored before the target is built, so that release() can undo a half-made context when a
    // step below fails.
    context = made;
    width_ = width;
    height_ = height;

    bool complete = target.create(width, height, GL_DEPTH_COMPONENT24);
    // A new drawable's viewport covers it, as a fresh pbuffer context's did.
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
    gles::flushPending();
    bool back = SDL_GL_MakeCurrent(window, windowContext) == 0;
    gles::contextCurrent(windowContext);
    if (!back || !complete) {
        release();
        return false;
    }
    return true;
}

bool OffscreenContext::makeCurrent()
{
    gles::flushPending();
    if (!context || SDL_GL_MakeCurrent(sdlWindow(), static_cast<SDL_GLContext>(context)) != 0)
        return false;
    gles::contextCurrent(context);
    // Bound on every switch, so drawing lands in the target even if other code left another
    // framebuffer bound in this context.
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    return true;
}

bool OffscreenContext::restoreWindow()
{
    gles::flushPending();
    bool made = SDL_GL_MakeCurrent(sdlWindow(), sdlWindowContext()) == 0;
    gles::contextCurrent(sdlWindowContext());
    return made;
}

void OffscreenContext::release()
{
    if (!context)
        return;
    gles::flushPending();
    // Framebuffer objects are not shared between contexts, so this one must be current for its
    // target to be deleted.
    if (SDL_GL_MakeCurrent(sdlWindow(), static_cast<SDL_GLContext>(context)) == 0) {
        gles::contextCurrent(context);
        target.destroy();
        gles::contextDeleted(context);
    }
    target = RenderbufferTarget{};
    // The window's context takes over first, so the one deleted is not current.
    SDL_GL_MakeCurrent(sdlWindow(), sdlWindowContext());
    gles::contextCurrent(sdlWindowContext());
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
    // These still need the old pointer, so it is cleared last; once null, a second release, such
    // as the destructor's, returns at once.
    forgetContextState(context);
    forgetFlushes(context);
    context = nullptr;
}

} // namespace platform
