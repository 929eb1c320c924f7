// DrawWorker.cpp -- the worker's hidden window, shared context, target and
// thread. The context needs a surface of its own to be current on another
// thread (a surface is current in one thread at a time), hence the window.
#include "platform/sdl/DrawWorker.h"

#include "platform/gles/GlesPath.h"
#include "platform/glext/NvidiaLayer.h"
#include "platform/glext/SubmitFlush.h"
#include "platform/sdl/Display.h"
#include "platform/sdl/SdlDisplay.h"

#include <SDL.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

const GLenum kCarriedCaps[] = {GL_BLEND,         GL_DEPTH_TEST, GL_ALPHA_TEST,     GL_CULL_FACE,
                               GL_LIGHTING,      GL_FOG,        GL_COLOR_MATERIAL, GL_LINE_SMOOTH,
                               GL_POLYGON_SMOOTH, GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_TEXTURE_2D};
constexpr int kCarriedCapCount = int(sizeof kCarriedCaps / sizeof kCarriedCaps[0]);

} // namespace

struct DrawWorker::CarriedState {
    GLboolean on[kCarriedCapCount] = {};
    GLint blend[2] = {GL_ONE, GL_ZERO}; // source, destination (the show sets both with glBlendFunc)
    GLint depthFunc = GL_LESS, shadeModel = GL_SMOOTH, polygonMode[2] = {GL_FILL, GL_FILL};
    GLboolean depthMask = GL_TRUE;
    GLint fogMode = GL_EXP;
    GLfloat fogStart = 0, fogEnd = 1, fogDensity = 1, fogColour[4] = {};

    void read()
    {
        for (int i = 0; i < kCarriedCapCount; ++i)
            on[i] = glIsEnabled(kCarriedCaps[i]);
        glGetIntegerv(GL_BLEND_SRC, &blend[0]);
        glGetIntegerv(GL_BLEND_DST, &blend[1]);
        glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        glGetIntegerv(GL_SHADE_MODEL, &shadeModel);
        glGetIntegerv(GL_POLYGON_MODE, polygonMode);
        glGetIntegerv(GL_FOG_MODE, &fogMode);
        glGetFloatv(GL_FOG_START, &fogStart);
        glGetFloatv(GL_FOG_END, &fogEnd);
        glGetFloatv(GL_FOG_DENSITY, &fogDensity);
        glGetFloatv(GL_FOG_COLOR, fogColour);
    }

    // On the worker's context; the scissor box stays the whole target.
    void apply() const
    {
        for (int i = 0; i < kCarriedCapCount; ++i) {
            if (on[i])
                glEnable(kCarriedCaps[i]);
            else
                glDisable(kCarriedCaps[i]);
        }
        glBlendFunc(GLenum(blend[0]), GLenum(blend[1]));
        glDepthFunc(GLenum(depthFunc));
        glDepthMask(depthMask);
        glShadeModel(GLenum(shadeModel));
        glPolygonMode(GL_FRONT, GLenum(polygonMode[0]));
        glPolygonMode(GL_BACK, GLenum(polygonMode[1]));
        glFogi(GL_FOG_MODE, fogMode);
        glFogf(GL_FOG_START, fogStart);
        glFogf(GL_FOG_END, fogEnd);
        glFogf(GL_FOG_DENSITY, fogDensity);
        glFogfv(GL_FOG_COLOR, fogColour);
    }
};

bool drawWorkersAllowed()
{
    static const bool allowed = [] {
        const char* text = std::getenv("QUORVEX_DRAW_THREADS");
        if (text && std::strcmp(text, "0") == 0)
            return false;
        return !gles::esActive() && !gles::esRequested();
    }();
    return allowed;
}

DrawWorker::~DrawWorker()
{
    stop();
}

bool DrawWorker::start(int width, int height)
{
    if (running() || !drawWorkersAllowed() || width <= 0 || height <= 0)
        return running();
    SDL_Window* shown = sdlWindow();
    SDL_GLContext windowContext = sdlWindowContext();
    if (!shown || !windowContext || SDL_GL_GetCurrentContext() != windowContext)
        return false;
    SDL_Window* own = SDL_CreateWindow("quorvex worker", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!own)
        return false;
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_GLContext made = SDL_GL_CreateContext(own); // becomes current
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (!made) {
        SDL_DestroyWindow(own);
        SDL_GL_MakeCurrent(shown, windowContext);
        return false;
    }
    glGenFramebuffers(1, &framebuffer);
    glGenTextures(1, &colour);
    glGenRenderbuffers(1, &depth);
    // The colour is a texture of the share group, so that the window's
    // context can add it onto its picture.
    glBindTexture(GL_TEXTURE_RECTANGLE, colour);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, colour, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
    // llvmpipe draws the batches every context hands it one at a time, in
    // the order they were handed over: drawing onto the picture is then
    // ordered by flushes alone, without waiting for the driver.
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    queueOrdered = renderer && std::strstr(renderer, "llvmpipe") != nullptr;
    glFinish();
    // The context moves to the worker's thread: it is current nowhere here.
    SDL_GL_MakeCurrent(own, nullptr);
    SDL_GL_MakeCurrent(shown, windowContext);
    window = own;
    context = made;
    width_ = width;
    height_ = height;
    if (!complete) {
        std::printf("platform: a drawing worker's target cannot be made, drawing on one context\n");
        release();
        return false;
    }
    quit = false;
    carried = new CarriedState;
    thread = std::thread([this] { loop(); });
    return true;
}

void DrawWorker::stop()
{
    if (!thread.joinable())
        return;
    if (pending)
        join();
    {
        std::lock_guard<std::mutex> guard(lock);
        quit = true;
    }
    wake.notify_one();
    thread.join();
    release();
}

void DrawWorker::release()
{
    // The thread left its context current nowhere; delete it from here, with
    // the window's context put back after.
    if (context) {
        SDL_Window* shown = sdlWindow();
        SDL_GLContext windowContext = sdlWindowContext();
        SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window), static_cast<SDL_GLContext>(context));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        if (onPicture)
            glDeleteFramebuffers(1, &onPicture);
        glDeleteTextures(1, &colour);
        glDeleteRenderbuffers(1, &depth);
        SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window), nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
        forgetContextState(context);
        if (shown && windowContext)
            SDL_GL_MakeCurrent(shown, windowContext);
    }
    if (window)
        SDL_DestroyWindow(static_cast<SDL_Window*>(window));
    window = context = nullptr;
    framebuffer = colour = depth = onPicture = attachedColour = 0;
    delete carried;
    carried = nullptr;
}

void DrawWorker::run(std::function<void()> work)
{
    hand(std::move(work), 0);
}

void DrawWorker::runOntoPicture(std::function<void()> work)
{
    hand(std::move(work), pictureColourBuffer());
}

void DrawWorker::hand(std::function<void()> work, unsigned pictureColour)
{
    if (pending)
        join();
    // What the window's context drew so far may read what the job is about
    // to overwrite (a texture it copies into), or must be under what the job
    // adds onto the picture: it is handed to the driver first, and unless the
    // driver keeps the order of its batches the job waits until it is drawn.
    GLsync fence = pictureColour && queueOrdered ? nullptr : glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    noteFlushed();
    {
        std::lock_guard<std::mutex> guard(lock);
        carried->read();
        job = std::move(work);
        jobPicture = pictureColour;
        const PictureSize picture = pictureSize();
        wantedWidth = picture.width;
        wantedHeight = picture.height;
        before = fence;
        finished = false;
        pending = true;
    }
    wake.notify_one();
}

void DrawWorker::join()
{
    if (!pending)
        return;
    std::unique_lock<std::mutex> guard(lock);
    done.wait(guard, [this] { return finished; });
    pending = false;
}

void DrawWorker::copyTargetInto(GLenum textureTarget, GLuint texture) const
{
    glBindTexture(textureTarget, texture);
    glCopyTexSubImage2D(textureTarget, 0, 0, 0, 0, 0, width_, height_);
}

// On the worker's thread: the picture was made again at another size. The
// own target takes that size, and the picture's new colour buffer is
// attached afresh (a new buffer may reuse the old one's name).
void DrawWorker::resizeTarget(int width, int height)
{
    glBindTexture(GL_TEXTURE_RECTANGLE, colour);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    width_ = width;
    height_ = height;
    attachedColour = 0;
}

void DrawWorker::loop()
{
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window), static_cast<SDL_GLContext>(context));
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    for (;;) {
        std::function<void()> work;
        GLsync fence = nullptr;
        GLuint pictureColour = 0;
        int wideNow = 0, highNow = 0;
        {
            std::unique_lock<std::mutex> guard(lock);
            wake.wait(guard, [this] { return quit || job; });
            if (!job)
                break;
            work = std::move(job);
            job = nullptr;
            fence = before;
            before = nullptr;
            pictureColour = jobPicture;
            wideNow = wantedWidth;
            highNow = wantedHeight;
        }
        if (wideNow > 0 && highNow > 0 && (wideNow != width_ || highNow != height_))
            resizeTarget(wideNow, highNow);
        if (fence) {
            glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
            glDeleteSync(fence);
        }
        if (pictureColour) {
            if (!onPicture)
                glGenFramebuffers(1, &onPicture);
            glBindFramebuffer(GL_FRAMEBUFFER, onPicture);
            if (attachedColour != pictureColour) {
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, pictureColour);
                attachedColour = pictureColour;
            }
        } else {
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        }
        glViewport(0, 0, width_, height_);
        glScissor(0, 0, width_, height_);
        carried->apply();
        work();
        // Done means drawn, or, onto the picture where the driver keeps the
        // order, handed over: whatever the window's context does after the
        // join is drawn after it.
        if (pictureColour && queueOrdered) {
            glFlush();
        } else {
            GLsync drawn = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
            glClientWaitSync(drawn, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
            glDeleteSync(drawn);
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            finished = true;
        }
        done.notify_one();
    }
    forgetFlushes(context);
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window), nullptr);
    // SDL keeps the current window and context in storage of this thread,
    // which it frees by itself only for threads it made.
    SDL_TLSCleanup();
}

} // namespace platform
