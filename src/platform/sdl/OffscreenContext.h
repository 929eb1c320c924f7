// OffscreenContext.h -- a second GL context with its own off-screen
// framebuffer (colour and depth) of any size: what a WGL pbuffer gave.
//
// The context is created on the show's window, optionally sharing textures,
// display lists and programs with the window's context. Its framebuffer
// object lives in that context, so whatever is drawn while it is current
// lands in the off-screen buffer; switching back leaves the window context
// with its 640x480 picture target bound, as it was. All its other state
// (clear colour, matrices, blending, viewport) is its own.
#pragma once

#include "platform/glext/RenderbufferTarget.h"

namespace platform {

class OffscreenContext {
public:
    OffscreenContext() = default;
    ~OffscreenContext();
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;

    // Needs the window context current; leaves it current. False when the
    // context or its framebuffer cannot be made.
    bool create(int width, int height, bool shareObjects);
    bool makeCurrent();   // this context, drawing into its framebuffer
    bool restoreWindow(); // the window's context again
    void release();       // deletes the context; the window context is current after

    bool created() const { return context != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    void* context = nullptr; // SDL_GLContext
    RenderbufferTarget target;
    int width_ = 0, height_ = 0;
};

} // namespace platform
