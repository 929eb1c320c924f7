// WebDisplay.cpp -- the window, context and picture target in the browser: a
// WebGL 2 context on the page's canvas (emscripten's html5.h), the 640x480
// picture in a framebuffer object as on the desktop, copied to the canvas at
// each swap; the page scales the canvas to the window, pillarboxed.
//
// A swap gives the main loop back to the browser until its next animation
// frame (the program is built with ASYNCIFY), so the page stays responsive
// while the show loads and plays.
//
// WebGL has one context per canvas and shares nothing between contexts: the
// show's off-screen contexts (WebOffscreen.cpp) are emulated contexts of the
// ES layer on this one driver context.
#include "platform/sdl/Display.h"

#include "platform/gles/GlesPath.h"
#include "platform/glext/NvidiaLayer.h"
#include "platform/glext/RenderbufferTarget.h"
#include "platform/glext/SubmitFlush.h"
#include "platform/web/WebPage.h"

#include <SDL.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <emscripten.h>
#include <emscripten/html5.h>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

EMSCRIPTEN_WEBGL_CONTEXT_HANDLE webgl = 0;
bool windowMade = false;
// The emulation keys its state by this pointer; one per driver context.
void* const kWindowContext = reinterpret_cast<void*>(1);
void* currentContext = nullptr;

RenderbufferTarget pictures[2];
int drawnPicture = 0;
RenderbufferTarget& picture = pictures[0];

bool createPictureTarget()
{
    if (!picture.create(kPictureWidth, kPictureHeight, GL_DEPTH24_STENCIL8)) {
        std::printf("platform: the 640x480 picture target is incomplete\n");
        return false;
    }
    glViewport(0, 0, kPictureWidth, kPictureHeight);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    return true;
}

// Copies the picture to the canvas (640x480 too: the page scales it).
void presentPicture()
{
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, pictures[drawnPicture].framebuffer);
    glBlitFramebuffer(0, 0, kPictureWidth, kPictureHeight, 0, 0, kPictureWidth, kPictureHeight,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gles::flushPending();
    bindPictureTarget();
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
}

} // namespace

void* currentWebContext()
{
    return currentContext;
}

void makeWebContextCurrent(void* context)
{
    if (context == currentContext)
        return;
    gles::flushPending();
    currentContext = context;
    gles::contextCurrentOnSharedDriver(context);
}

// The page always draws the 640x480 picture and scales the canvas to the
// window, so a size asked for is said once and the picture stays as it is.
PictureSize pictureSize()
{
    return {kPictureWidth, kPictureHeight};
}

bool setPictureSize(int width, int height)
{
    if (width != kPictureWidth || height != kPictureHeight)
        std::printf("platform: the browser version draws %dx%d, not %dx%d\n", kPictureWidth, kPictureHeight,
                    width, height);
    return true;
}

PictureSize windowDrawableSize()
{
    return {0, 0};
}

PictureSize displaySize()
{
    return {0, 0};
}

void setPictureFollowsWindow(bool) {}

bool initVideo()
{
    return true;
}

bool isOffscreen()
{
    return false;
}

bool createWindow(const char*, int, int, bool)
{
    emscripten_set_canvas_element_size("#canvas", kPictureWidth, kPictureHeight);
    windowMade = true;
    return true;
}

bool setFullscreen(bool fullscreen)
{
    // The page's own key handler asks for full screen within the key's
    // event, which browsers require; this is the show's Alt+Enter.
    pageSetFullscreen(fullscreen);
    return true;
}

bool isFullscreen()
{
    EmscriptenFullscreenChangeEvent state;
    return emscripten_get_fullscreen_status(&state) == EMSCRIPTEN_RESULT_SUCCESS && state.isFullscreen;
}

bool windowHasGlSurface()
{
    return windowMade;
}

bool glLibraryReady()
{
    return true;
}

bool createContext()
{
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = false;
    attributes.depth = false; // the picture target has its own
    attributes.stencil = false;
    attributes.antialias = false;
    attributes.premultipliedAlpha = false;
    // The frame-step mode reads the canvas after the frame is handed over.
    attributes.preserveDrawingBuffer = pageStepMode();
    attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
    webgl = emscripten_webgl_create_context("#canvas", &attributes);
    if (webgl <= 0) {
        std::printf("platform: the browser gives no WebGL 2 context\n");
        return false;
    }
    return true;
}

bool makeCurrent()
{
    if (webgl <= 0 || emscripten_webgl_make_context_current(webgl) != EMSCRIPTEN_RESULT_SUCCESS)
        return false;
    // Every gl* call of the show goes to the OpenGL ES 3.0 emulation.
    if (!gles::startEs(SDL_GL_GetProcAddress, kWindowContext))
        return false;
    makeWebContextCurrent(kWindowContext);
    return picture.framebuffer != 0 || createPictureTarget();
}

bool pictureHasFormat(int depthBits, int stencilBits)
{
    if (!picture.framebuffer)
        return false;
    bindPictureTarget();
    GLint depth = 0, stencil = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    return depth >= depthBits && stencil >= stencilBits;
}

bool releaseCurrent()
{
    gles::flushPending();
    return true;
}

void bindPictureTarget()
{
    glBindFramebuffer(GL_FRAMEBUFFER, pictures[drawnPicture].framebuffer);
}

bool createSecondPicture()
{
    if (!picture.framebuffer)
        return false;
    if (pictures[1].framebuffer)
        return true;
    const bool made = pictures[1].create(kPictureWidth, kPictureHeight, GL_DEPTH24_STENCIL8);
    if (made) {
        glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_SCISSOR_BIT);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glStencilMask(~0u);
        glClearColor(0, 0, 0, 0);
        glClearDepth(1);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glPopAttrib();
    } else {
        pictures[1].destroy();
    }
    bindPictureTarget();
    return made;
}

void usePicture(int which)
{
    drawnPicture = which == 1 && pictures[1].framebuffer ? 1 : 0;
    bindPictureTarget();
}

void copyPicture(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from > 1 || to > 1 || !pictures[1].framebuffer)
        return;
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_SCISSOR_BIT);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(~0u);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, pictures[from].framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, pictures[to].framebuffer);
    glBlitFramebuffer(0, 0, kPictureWidth, kPictureHeight, 0, 0, kPictureWidth, kPictureHeight,
                      GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
    glPopAttrib();
    bindPictureTarget();
}

void swapBuffers()
{
    if (webgl <= 0)
        return;
    presentPicture();
    noteFlushed();
    pageFramePresented();
}

bool driverStalled()
{
    return false;
}

bool waitForDrawing(__GLsync*)
{
    // WebGL waits for nothing: a read-back waits for the drawing itself.
    return true;
}

void destroyContext()
{
    if (webgl <= 0)
        return;
    gles::flushPending();
    makeWebContextCurrent(kWindowContext);
    pictures[1].destroy();
    picture.destroy();
    drawnPicture = 0;
    gles::contextDeleted(kWindowContext);
    forgetContextState(kWindowContext);
    forgetFlushes(kWindowContext);
    currentContext = nullptr;
    emscripten_webgl_destroy_context(webgl);
    webgl = 0;
}

void destroyWindow()
{
    windowMade = false;
}

void shutdownVideo() {}

bool hasWindow()
{
    return windowMade;
}

bool hasContext()
{
    return webgl > 0;
}

} // namespace platform

SDL_GLContext SDL_GL_GetCurrentContext()
{
    return platform::currentWebContext();
}

extern "C" GLenum emscripten_glClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout);

namespace {

// A 64-bit argument reaches WebGL as two 32-bit halves: the entry point
// emscripten looks up has that other signature, and a call through a pointer
// of the ES table's type would trap. A direct call goes through emscripten's
// own conversion.
GLenum GLAPIENTRY clientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout)
{
    return emscripten_glClientWaitSync(sync, flags, timeout);
}

} // namespace

void* SDL_GL_GetProcAddress(const char* name)
{
    if (std::strcmp(name, "glClientWaitSync") == 0)
        return reinterpret_cast<void*>(clientWaitSync);
    return emscripten_webgl_get_proc_address(name);
}
