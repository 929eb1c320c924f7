// Display.cpp -- window, context and picture target on SDL2 and OpenGL.
#include "platform/sdl/Display.h"

#include "platform/gles/GlesPath.h"
#include "platform/glext/NvidiaLayer.h"
#include "platform/glext/RenderbufferTarget.h"
#include "platform/sdl/SdlDisplay.h"
#include "platform/sdl/StopRequest.h"
#include "platform/glext/SubmitFlush.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <SDL_syswm.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>

namespace platform {

namespace {

SDL_Window* window = nullptr;
SDL_GLContext context = nullptr;
bool offscreen = false;
bool videoStarted = false;
int windowedWidth = kPictureWidth, windowedHeight = kPictureHeight; // the window's own size
PictureSize chosenPicture = {kPictureWidth, kPictureHeight}; // pixels
bool followWindow = false;
PictureSize followedWindow = {0, 0}; // the window size the picture was last fitted to
PictureSize presentedWindow = {0, 0}; // the window's size at the last present

// The 640x480 picture: a framebuffer object in the window's context, and a
// second one once asked for; `picture` is the one drawn into now.
RenderbufferTarget pictures[2];
int drawnPicture = 0;
RenderbufferTarget& picture = pictures[0];

// Off-screen there is no swap chain to hold the drawing back: a run of cheap
// frames queues far more work than the rasteriser threads keep up with, and
// llvmpipe stays slower for the rest of the run. Presenting waits for the
// frame before the last one, as a double-buffered swap would, so one frame
// is drawn while the next is submitted and no more.
GLsync previousFrame = nullptr;
// A frame the driver never finished, left on a stop: everything that would
// wait for the driver again (tearing the context down) is skipped.
bool stalled = false;

// " under an address-space limit of N MB" when one is set, else "".
std::string addressSpaceNote()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return "";
    return " under an address-space limit of " + std::to_string(limit.rlim_cur >> 20) + " MB";
}

// Waits for the driver to pass `fence`, in steps of a tenth of a second so
// that a stop request ends it: a driver whose drawing threads could not start
// (a memory limit) never finishes the frame. It is said once when a frame
// takes over ten seconds. False when a stop came first: the driver is then
// taken as stalled.
bool waitForFence(GLsync fence)
{
    constexpr GLuint64 kStep = 100000000; // nanoseconds
    constexpr int kStepsBeforeSaying = 100;
    static bool said = false;
    GLbitfield flags = GL_SYNC_FLUSH_COMMANDS_BIT;
    for (int steps = 0; glClientWaitSync(fence, flags, kStep) == GL_TIMEOUT_EXPIRED; ++steps) {
        flags = 0;
        if (stopRequested()) {
            stalled = true;
            return false;
        }
        if (steps == kStepsBeforeSaying && !said) {
            said = true;
            std::printf("platform: the GL driver has not finished a frame in 10 s: it is short of memory or "
                        "threads%s; still waiting, a stop signal ends the run\n",
                        addressSpaceNote().c_str());
        }
    }
    return true;
}

void holdBackToOneFrameInFlight()
{
    if (previousFrame) {
        waitForFence(previousFrame);
        glDeleteSync(previousFrame);
    }
    previousFrame = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

bool machineHasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || (wayland && *wayland);
}

bool startOffscreen()
{
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // SIGINT and SIGTERM stay with the shell, which ends the show on them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::printf("platform: cannot start the offscreen video driver: %s\n", SDL_GetError());
        return false;
    }
    offscreen = true;
    return true;
}

#if defined(SDL_VIDEO_DRIVER_X11)
// The window's X display and window, when it is on X11.
bool x11Window(::Display*& display, ::Window& xwindow)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    display = info.info.x11.display;
    xwindow = info.info.x11.window;
    return true;
}

// True when a window manager that carries out full-screen requests runs: it
// says so on the root window (_NET_SUPPORTING_WM_CHECK).
bool x11HasWindowManager(::Display* display)
{
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                    XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
                 type == XA_WINDOW && items == 1;
    if (data)
        XFree(data);
    return found;
}

// True when the window's _NET_WM_STATE already holds `wanted`.
bool x11HasState(::Display* display, ::Window xwindow, Atom state, Atom wanted)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, xwindow, state, 0, 64, False, XA_ATOM, &type, &format, &items,
                           &after, &data) == Success &&
        type == XA_ATOM && format == 32) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < items && !found; ++i)
            found = atoms[i] == wanted;
    }
    if (data)
        XFree(data);
    return found;
}
#endif

// The size the window really has. SDL's own idea can be wrong: without a
// window manager a full-screen request is never carried out, yet SDL then
// reports the desktop's size for a window that stayed as it was.
void realWindowSize(int& width, int& height)
{
    SDL_GL_GetDrawableSize(window, &width, &height);
#if defined(SDL_VIDEO_DRIVER_X11)
    ::Display* display = nullptr;
    ::Window xwindow = 0;
    XWindowAttributes attributes;
    if (x11Window(display, xwindow) && XGetWindowAttributes(display, xwindow, &attributes)) {
        width = attributes.width;
        height = attributes.height;
    }
#endif
}

// With no window manager to do it, a full-screen window is made to cover its
// display by moving and sizing it directly; a window going back from full
// screen gets its own size back the same way.
void placeWithoutWindowManager(bool fullscreen, int windowedWidth, int windowedHeight)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    ::Display* display = nullptr;
    ::Window xwindow = 0;
    if (!x11Window(display, xwindow) || x11HasWindowManager(display))
        return;
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) != 0)
        return;
    if (fullscreen) {
        XMoveResizeWindow(display, xwindow, bounds.x, bounds.y, static_cast<unsigned>(bounds.w),
                          static_cast<unsigned>(bounds.h));
        XRaiseWindow(display, xwindow);
        // Keys go where the focus is; without a manager nobody else gives it.
        XSetInputFocus(display, xwindow, RevertToParent, CurrentTime);
    } else {
        XMoveResizeWindow(display, xwindow, bounds.x + (bounds.w - windowedWidth) / 2,
                          bounds.y + (bounds.h - windowedHeight) / 2,
                          static_cast<unsigned>(windowedWidth),
                          static_cast<unsigned>(windowedHeight));
    }
    XSync(display, False);
#else
    (void)fullscreen;
    (void)windowedWidth;
    (void)windowedHeight;
#endif
}

// Before the window is first shown: a full-screen window says so on itself
// (_NET_WM_STATE_FULLSCREEN), so that a window manager shows it full screen
// at once, without a frame; with no manager it is given the display's area
// itself. Until the first picture the window is black, whatever was on the
// screen under it.
void prepareFirstMap(bool fullscreen)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    ::Display* display = nullptr;
    ::Window xwindow = 0;
    if (!x11Window(display, xwindow))
        return;
    XSetWindowBackground(display, xwindow, 0); // black in any true-colour visual
    if (fullscreen) {
        if (x11HasWindowManager(display)) {
            Atom state = XInternAtom(display, "_NET_WM_STATE", False);
            Atom full = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
            if (!x11HasState(display, xwindow, state, full))
                XChangeProperty(display, xwindow, state, XA_ATOM, 32, PropModeAppend,
                                reinterpret_cast<unsigned char*>(&full), 1);
        } else {
            SDL_Rect bounds;
            if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) == 0)
                XMoveResizeWindow(display, xwindow, bounds.x, bounds.y,
                                  static_cast<unsigned>(bounds.w), static_cast<unsigned>(bounds.h));
        }
    }
    XSync(display, False);
#else
    (void)fullscreen;
#endif
}

// Takes the window off the screen before SDL destroys it: SDL first turns a
// full-screen window back into an ordinary one, which a window manager would
// frame and show at 640x480 for a moment on the way out.
void takeOffScreen()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    ::Display* display = nullptr;
    ::Window xwindow = 0;
    if (!x11Window(display, xwindow))
        return;
    XWithdrawWindow(display, xwindow, DefaultScreen(display));
    XSync(display, False);
#endif
}

// Where the pointer is on the screen, when that can be known.
struct PointerPlace {
    bool known = false;
    int x = 0, y = 0;
};

PointerPlace pointerOnScreen()
{
    PointerPlace place;
#if defined(SDL_VIDEO_DRIVER_X11)
    // Asked of the server: SDL's own idea lags behind until its events are read.
    ::Display* display = nullptr;
    ::Window xwindow = 0;
    if (x11Window(display, xwindow)) {
        ::Window root = 0, child = 0;
        int windowX = 0, windowY = 0;
        unsigned buttons = 0;
        place.known = XQueryPointer(display, DefaultRootWindow(display), &root, &child, &place.x,
                                    &place.y, &windowX, &windowY, &buttons) != False;
        return place;
    }
#endif
    SDL_GetGlobalMouseState(&place.x, &place.y);
    place.known = true;
    return place;
}

void putPointerBack(const PointerPlace& place)
{
    if (!place.known)
        return;
    PointerPlace now = pointerOnScreen();
    if (now.known && now.x == place.x && now.y == place.y)
        return;
#if defined(SDL_VIDEO_DRIVER_X11)
    ::Display* display = nullptr;
    ::Window xwindow = 0;
    if (x11Window(display, xwindow)) {
        XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, place.x, place.y);
        XSync(display, False);
        return;
    }
#endif
    SDL_WarpMouseGlobal(place.x, place.y);
}

// The chosen size brought within what the driver can draw into, 4:3 kept.
void keepWithinDriverLimits()
{
    GLint renderbuffer = 0, viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    int widest = renderbuffer, tallest = renderbuffer;
    if (viewport[0] > 0 && viewport[0] < widest)
        widest = viewport[0];
    if (viewport[1] > 0 && viewport[1] < tallest)
        tallest = viewport[1];
    if (widest <= 0 || tallest <= 0)
        return;
    if (chosenPicture.width > widest || chosenPicture.height > tallest) {
        const PictureSize within = largestPictureIn(widest, tallest);
        std::printf("platform: a %dx%d picture is past the GL driver's limit of %dx%d; drawing %dx%d\n",
                    chosenPicture.width, chosenPicture.height, widest, tallest, within.width,
                    within.height);
        chosenPicture = within;
    }
}

bool createPictureTarget()
{
    keepWithinDriverLimits();
    const int width = chosenPicture.width, height = chosenPicture.height;
    if (!picture.create(width, height, GL_DEPTH24_STENCIL8)) {
        // Under an address-space limit the driver is the likely reason.
        const std::string note = addressSpaceNote();
        if (note.empty())
            std::printf("platform: the %dx%d picture target is incomplete\n", width, height);
        else
            std::printf("platform: the %dx%d picture target is incomplete: the GL driver is short of memory%s\n",
                        width, height, note.c_str());
        return false;
    }
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    return true;
}

// Copies the picture to the real window, scaled to fit with black bars.
void presentPicture()
{
    int width = 0, height = 0;
    realWindowSize(width, height);
    presentedWindow = {width, height};
    const int pictureWidth = chosenPicture.width, pictureHeight = chosenPicture.height;
    int shownWidth = width, shownHeight = width * pictureHeight / pictureWidth;
    if (shownHeight > height) {
        shownHeight = height;
        shownWidth = height * pictureWidth / pictureHeight;
    }
    int left = (width - shownWidth) / 2, bottom = (height - shownHeight) / 2;

    // Blits and clears obey the scissor test and the colour mask: lift both.
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, pictures[drawnPicture].framebuffer);
    // A picture of the size shown is copied pixel for pixel.
    const bool oneToOne = shownWidth == pictureWidth && shownHeight == pictureHeight;
    glBlitFramebuffer(0, 0, pictureWidth, pictureHeight, left, bottom, left + shownWidth,
                      bottom + shownHeight, GL_COLOR_BUFFER_BIT, oneToOne ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(window);
    bindPictureTarget();

    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
}

} // namespace

PictureSize pictureSize()
{
    return chosenPicture;
}

PictureSize windowDrawableSize()
{
    PictureSize size = {0, 0};
    if (window && !offscreen)
        realWindowSize(size.width, size.height);
    return size;
}

PictureSize displaySize()
{
    SDL_Rect bounds;
    if (!window || offscreen || SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) != 0)
        return {0, 0};
    return {bounds.w, bounds.h};
}

void setPictureFollowsWindow(bool follow)
{
    followWindow = follow;
    followedWindow = windowDrawableSize();
}

// A window of a new size gets a picture of its own size, from the next frame on.
static void pictureToWindow()
{
    if (!followWindow || offscreen)
        return;
    const PictureSize now = presentedWindow;
    if (now.width <= 0 || now.height <= 0 ||
        (now.width == followedWindow.width && now.height == followedWindow.height))
        return;
    followedWindow = now;
    const PictureSize fits = largestPictureIn(now.width, now.height);
    setPictureSize(fits.width, fits.height);
}

bool setPictureSize(int width, int height)
{
    const PictureSize wanted = largestPictureIn(width, height);
    if (wanted.width == chosenPicture.width && wanted.height == chosenPicture.height)
        return true;
    chosenPicture = wanted;
    if (!picture.framebuffer)
        return true;
    // Made again: both targets at the new size, the second only if it was there.
    const bool second = pictures[1].framebuffer != 0;
    pictures[1].destroy();
    picture.destroy();
    drawnPicture = 0;
    if (!createPictureTarget())
        return false;
    return !second || createSecondPicture();
}

bool initVideo()
{
    if (videoStarted)
        return true;
    const char* forced = std::getenv("SDL_VIDEODRIVER");
    bool wantsOffscreen = forced && SDL_strcasecmp(forced, "offscreen") == 0;
    if (wantsOffscreen || (!forced && !machineHasDisplay())) {
        if (!wantsOffscreen)
            std::printf("platform: no display found, playing off-screen\n");
        videoStarted = startOffscreen();
        return videoStarted;
    }
    // SIGINT and SIGTERM stay with the shell, which ends the show on them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        // A driver asked for by name is what the user wants: no other
        // driver stands in for it (SDL would not take one anyway).
        if (forced && *forced) {
            std::printf("platform: cannot start the video driver \"%s\" that SDL_VIDEODRIVER names: %s\n",
                        forced, SDL_GetError());
            return false;
        }
        std::printf("platform: cannot open the display (%s), playing off-screen\n", SDL_GetError());
        videoStarted = startOffscreen();
        return videoStarted;
    }
    // With no driver that reaches a display SDL takes its offscreen driver
    // by itself (a DISPLAY that names no server): the show would play
    // invisibly. Say so, as without a display at all.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!(forced && *forced) && driver &&
        (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0 ||
         SDL_strcasecmp(driver, "evdev") == 0)) {
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        std::printf("platform: cannot open the display %s, playing off-screen\n",
                    display && *display ? display : wayland && *wayland ? wayland : "");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoStarted = startOffscreen();
        return videoStarted;
    }
    videoStarted = true;
    return true;
}

bool isOffscreen()
{
    return offscreen;
}

bool createWindow(const char* title, int width, int height, bool fullscreen)
{
    if (gles::esRequested()) {
        // OpenGL ES 3.0 through EGL, on X as off-screen.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    } else {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 1);

    // Made hidden and shown once it is in its final mode: SDL by itself maps
    // a full-screen window as an ordinary one first and only then asks for
    // full screen, so a window manager frames and shows it at 640x480 before
    // it fills the screen.
    const bool full = fullscreen && !offscreen;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
    if (full)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                              height, flags);
    if (!window)
        return false;
    windowedWidth = width;
    windowedHeight = height;
    prepareFirstMap(full);
    if (full)
        SDL_ShowCursor(SDL_DISABLE);
    SDL_ShowWindow(window);
    if (full)
        placeWithoutWindowManager(true, width, height);
    return true;
}

bool setFullscreen(bool fullscreen)
{
    if (!window || offscreen)
        return false;
    // SDL puts the pointer back at its place in the window, which has moved
    // or grown by then; the pointer stays where it is on the screen instead.
    PointerPlace pointer = pointerOnScreen();
    if (SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        return false;
    if (!fullscreen)
        SDL_SetWindowSize(window, windowedWidth, windowedHeight);
    placeWithoutWindowManager(fullscreen, windowedWidth, windowedHeight);
    putPointerBack(pointer);
    SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE);
    if (context)
        SDL_GL_SetSwapInterval(1);
    return true;
}

bool isFullscreen()
{
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

bool windowHasGlSurface()
{
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL);
}

bool glLibraryReady()
{
    // Creating an OpenGL window loads the driver; loading again only counts up.
    if (SDL_GL_LoadLibrary(nullptr) != 0)
        return false;
    SDL_GL_UnloadLibrary();
    return true;
}

bool createContext()
{
    context = SDL_GL_CreateContext(window);
    return context != nullptr;
}

bool makeCurrent()
{
    gles::flushPending();
    if (SDL_GL_MakeCurrent(window, context) != 0)
        return false;
    if (gles::esRequested()) {
        if (!gles::startEs(SDL_GL_GetProcAddress, context))
            return false;
    }
    SDL_GL_SetSwapInterval(offscreen ? 0 : 1);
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
    if (!context)
        return true;
    gles::flushPending();
    return SDL_GL_MakeCurrent(window, nullptr) == 0;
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
    const bool made = pictures[1].create(chosenPicture.width, chosenPicture.height, GL_DEPTH24_STENCIL8);
    if (made) {
        // Cleared whole, as the first was, whatever the show left set.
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

unsigned pictureColourBuffer()
{
    return pictures[drawnPicture].colour;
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
    // Blits obey the scissor test and the write masks. With the scissor box
    // switched on the copy is drawn by the driver's threads after what was
    // submitted before it; an unscissored one is copied at once, waiting
    // for the picture it copies to be drawn.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_SCISSOR_BIT);
    glEnable(GL_SCISSOR_TEST);
    const int width = chosenPicture.width, height = chosenPicture.height;
    glScissor(0, 0, width, height);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(~0u);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, pictures[from].framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, pictures[to].framebuffer);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height,
                      GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
    glPopAttrib();
    bindPictureTarget();
}

void swapBuffers()
{
    if (!window || !context)
        return;
    if (offscreen) {
        holdBackToOneFrameInFlight();
        glFlush();
        noteFlushed();
        return;
    }
    presentPicture();
    noteFlushed();
    pictureToWindow();
}

bool driverStalled()
{
    return stalled;
}

void destroyContext()
{
    if (!context)
        return;
    if (stalled) {
        // Deleting it would wait for the frame that never ends; the process
        // ends with it.
        context = nullptr;
        return;
    }
    gles::flushPending();
    SDL_GL_MakeCurrent(window, context);
    gles::contextCurrent(context);
    if (previousFrame) {
        glDeleteSync(previousFrame);
        previousFrame = nullptr;
    }
    pictures[1].destroy();
    picture.destroy();
    gles::contextDeleted(context);
    drawnPicture = 0;
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
    forgetContextState(context);
    forgetFlushes(context);
    context = nullptr;
}

void destroyWindow()
{
    if (!window || stalled)
        return;
    SDL_ShowCursor(SDL_ENABLE);
    takeOffScreen();
    SDL_DestroyWindow(window);
    window = nullptr;
}

void shutdownVideo()
{
    if (!videoStarted || stalled)
        return;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoStarted = false;
    offscreen = false;
}

bool hasWindow()
{
    return window != nullptr;
}

bool hasContext()
{
    return context != nullptr;
}

SDL_Window* sdlWindow()
{
    return window;
}

SDL_GLContext sdlWindowContext()
{
    return context;
}

bool waitForDrawing(__GLsync* fence)
{
    return waitForFence(fence);
}

} // namespace platform
