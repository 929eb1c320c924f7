// Display.h -- the window, its OpenGL context and the picture.
//
// The show draws into an off-screen picture target (colour, depth, stencil)
// that stands in for the window's framebuffer. Its size is chosen before the
// context is made (640x480 unless setPictureSize says otherwise, always of
// the show's 4:3 shape); the show itself is designed in 640x480 pixels and
// the render layer scales what is measured in pixels (render/PictureScale.h).
// swapBuffers() presents the picture at the size the window really has on
// screen, aspect kept, centred between black bars: 1:1 when the picture was
// made at the size that fits. Without a display everything runs through
// SDL's offscreen video driver (EGL on Mesa) and presenting is skipped.
#pragma once

struct __GLsync;

namespace platform {

// The design's picture: every position, line width and pixel count of the
// show is written for it.
constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;

// The size of the picture the show draws into, in pixels (640x480 unless
// set). Anything that reads the picture back or sizes a target from it asks
// here.
struct PictureSize {
    int width, height;
};
PictureSize pictureSize();
// Chooses the picture's size: the largest 4:3 one within width x height
// (largestPictureIn), and within the driver's limit, which is applied once
// the context exists (said in one line when it cuts the size). Before
// makeCurrent it only records the size; with the picture made it makes the
// picture target(s) again at the new size (their contents are lost). False
// when the target cannot be made.
bool setPictureSize(int width, int height);
// The largest 4:3 picture with even sides that fits width x height
// (640x480 for 800x480, 1440x1080 for 1920x1080); at least 8x6.
inline PictureSize largestPictureIn(int width, int height)
{
    // In steps of 8x6, so that both sides are even (video encoders need it).
    int units = width / 8 < height / 6 ? width / 8 : height / 6;
    if (units < 1)
        units = 1;
    return {units * 8, units * 6};
}
// The drawable size of the window in pixels (0x0 without one, or off-screen).
PictureSize windowDrawableSize();
// The size of the display the window is on (0x0 without one, or off-screen).
PictureSize displaySize();
// While on, every swapBuffers that finds the window's size changed makes the
// picture again at the largest 4:3 size in it (the next frame is drawn at
// that size). Off by default, and nothing happens off-screen.
void setPictureFollowsWindow(bool follow);

// Starts the video subsystem. Falls back to the offscreen driver when the
// machine has no display; says so once on standard output.
bool initVideo();
// True when running without a display (nothing is shown, no vsync).
bool isOffscreen();

// The steps of opening the window, each reported on its own so the shell can
// word its failure messages.
// Full screen covers the display the window is on (the desktop's own mode),
// with or without a window manager; the window is width x height and can be
// resized. The window is shown once, already in its mode, black until the
// first picture.
bool createWindow(const char* title, int width, int height, bool fullscreen);
// Switches between full screen and the window (Alt+Enter); the pointer stays
// where it is on the screen. False when nothing changed (off-screen, or
// refused).
bool setFullscreen(bool fullscreen);
bool isFullscreen();
bool windowHasGlSurface(); // the window can carry an OpenGL context
bool glLibraryReady();     // the GL driver is loaded and offers a usable configuration
bool createContext();  // compatibility context, double-buffered, depth >= 16, 1-bit stencil
bool makeCurrent();    // also creates and binds the picture target
// True when the picture target has at least these depth and stencil bits.
bool pictureHasFormat(int depthBits, int stencilBits);
bool releaseCurrent(); // no context current any more
// Waits until the driver has drawn everything before the fence (a GLsync),
// in steps a stop request can end; false when a stop came first (the driver
// is then taken as stalled and its context is left alone at the end).
bool waitForDrawing(__GLsync* fence);
// True once a stop ended a wait for a frame the driver never finished (its
// drawing threads could not all start: too little memory): the context and
// window are then left to the end of the process, and nothing may wait for
// the driver again.
bool driverStalled();
void swapBuffers();    // presents the picture; waits for the refresh on a real display
void destroyContext();
void destroyWindow();
void shutdownVideo();

bool hasWindow();
bool hasContext();

// Binds the picture target for drawing and reading again (the window
// context's default framebuffer as far as the show is concerned).
void bindPictureTarget();
// The colour renderbuffer of the picture target drawn into now (a shared
// object: other contexts of the show can draw into it), 0 before there is one.
unsigned pictureColourBuffer();
// A second picture target like the first, so that one frame can be
// drawn while the driver still draws, or a reader reads, the one before.
// Needs the context current; false when it cannot be made.
bool createSecondPicture();
// Makes picture target 0 or 1 (1 only once made) the one drawn into, read
// from and presented, and binds it. Each keeps what was last drawn into it.
void usePicture(int which);
// Copies picture target `from` whole (colour, depth, stencil) over `to`,
// queued behind what was drawn so far: a frame drawn into the other target
// starts from the one before, as in a single target. Binds the target
// drawn into again.
void copyPicture(int from, int to);

} // namespace platform
