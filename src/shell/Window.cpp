// Window.cpp -- window creation and teardown, and the window procedure.
#include "shell/Window.h"

#include "platform/sdl/Display.h"
#include "platform/sdl/MessageBox.h"
#include "shell/Capture.h"
#include "shell/ShellState.h"
#include "render/Effect.h"

#include <GL/gl.h>
#include <GL/glu.h>

using platform::BoxButtons;
using platform::BoxIcon;
using platform::MessageId;

namespace {

void error(const char* text)
{
    platform::messageBox(text, "ERROR", BoxButtons::ok, BoxIcon::exclamation);
}

void shutdownError(const char* text)
{
    platform::messageBox(text, "SHUTDOWN ERROR", BoxButtons::ok, BoxIcon::information);
}

// A failed step after the window exists: tear down, then report.
bool fail(ShellState& shell, const char* text)
{
    closeGlWindow(shell);
    error(text);
    return false;
}

// The picture's size for this run: the one asked for; else 640x480 with
// option c or off-screen; else the largest 4:3 picture on the display (full
// screen) or in the window, drawn 1:1.
void choosePictureSize(const ShellState& shell)
{
    platform::PictureSize size = {platform::kPictureWidth, platform::kPictureHeight};
    if (shell.pictureWidth > 0 && shell.pictureHeight > 0) {
        size = {shell.pictureWidth, shell.pictureHeight};
    } else if (!shell.classicPicture && !platform::isOffscreen()) {
        const platform::PictureSize area =
            shell.fullscreen ? platform::displaySize() : platform::windowDrawableSize();
        if (area.width > 0 && area.height > 0)
            size = platform::largestPictureIn(area.width, area.height);
    }
    platform::setPictureSize(size.width, size.height);
}

} // namespace

void resizeGlScene(int width, int height)
{
    if (height == 0)
        height = 1;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width) / height, 0.1f, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

bool openGlWindow(ShellState& shell, const char* title, int width, int height, int bits)
{
    (void)bits; // the picture target is always 8 bits per channel
    if (!platform::initVideo()) {
        error("Failed To Register The Window Class.");
        return false;
    }

    // Full screen is the desktop's own mode, scaled; should it be refused,
    // offer a window instead.
    bool created = platform::createWindow(title, width, height, shell.fullscreen);
    if (!created && shell.fullscreen) {
        platform::BoxAnswer answer = platform::messageBox(
            "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode "
            "Instead?",
            "Vuno GL", BoxButtons::yesNo, BoxIcon::exclamation);
        if (answer != platform::BoxAnswer::yes) {
            platform::messageBox("Program Will Now Close.", "ERROR", BoxButtons::ok, BoxIcon::stop);
            platform::shutdownVideo();
            return false;
        }
        shell.fullscreen = false;
        created = platform::createWindow(title, width, height, false);
    }
    if (!created)
        return fail(shell, "Window Creation Error.");
    if (!platform::windowHasGlSurface())
        return fail(shell, "Can't Create A GL Device Context.");
    if (!platform::glLibraryReady())
        return fail(shell, "Can't Find A Suitable PixelFormat.");
    if (!platform::createContext())
        return fail(shell, "Can't Create A GL Rendering Context.");
    choosePictureSize(shell);
    if (!platform::makeCurrent())
        return fail(shell, "Can't Activate The GL Rendering Context.");
    // The picture target carries the depth and stencil the show asks for.
    if (!platform::pictureHasFormat(16, 1))
        return fail(shell, "Can't Set The PixelFormat.");

    const platform::PictureSize picture = platform::pictureSize();
    resizeGlScene(picture.width, picture.height);
    // A window keeps a picture of its own size, unless 640x480 was asked for
    // or a capture fixes its size.
    platform::setPictureFollowsWindow(!shell.classicPicture && shell.pictureWidth == 0 &&
                                      !shell.fullscreen && !shell.captureRequested);
    (void)width;
    (void)height;
    return true;
}

void closeGlWindow(ShellState& shell)
{
    if (shell.captureOn) {
        closeCapture(shell);
        shell.captureOn = false;
    }
    if (platform::hasContext()) {
        if (!platform::releaseCurrent())
            shutdownError("Release Of DC And RC mFailed.");
        platform::destroyContext();
    }
    if (platform::hasWindow())
        platform::destroyWindow();
    platform::shutdownVideo();
}

int windowProc(ShellState& shell, const platform::Message& message)
{
    switch (message.id) {
    case MessageId::activate:
        shell.active = message.wParam == 0;
        break;
    case MessageId::close:
        platform::postQuitMessage(0);
        break;
    case MessageId::keyDown:
        shell.keys.set(message.wParam);
        break;
    case MessageId::keyUp:
        shell.keys.release(message.wParam);
        // A letter's key-up also ends the entry its typed character set:
        // the character code is the lower-case letter, the key code the
        // upper-case one.
        if (message.wParam >= 'A' && message.wParam <= 'Z')
            shell.keys.release(message.wParam + ('a' - 'A'));
        break;
    case MessageId::character:
        if (shell.currentEffect)
            shell.currentEffect->onChar(static_cast<int>(message.wParam), 0, 0);
        shell.keys.set(message.wParam);
        break;
    case MessageId::toggleFullscreen:
        if (platform::setFullscreen(!shell.fullscreen))
            shell.fullscreen = !shell.fullscreen;
        // Full screen or window, the picture takes the size it is shown at.
        platform::setPictureFollowsWindow(!shell.classicPicture && shell.pictureWidth == 0 &&
                                          !shell.capture.fileOpen);
        break;
    case MessageId::quit:
        break;
    }
    return 0;
}
