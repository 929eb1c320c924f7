// RenderbufferTarget.h -- a framebuffer object with a colour and a depth
// renderbuffer: what stands in for a window's or a pbuffer's own buffers.
// It lives in the context that was current when it was made.
#pragma once

#include <GL/gl.h>

namespace platform {

struct RenderbufferTarget {
    GLuint framebuffer = 0;
    GLuint colour = 0;
    GLuint depth = 0; // depth, or depth and stencil

    // Makes the buffers and leaves the framebuffer bound. depthFormat is a
    // sized depth format; with GL_DEPTH24_STENCIL8 the stencil is attached
    // too. False when the framebuffer is incomplete.
    bool create(int width, int height, GLenum depthFormat);
    // Deletes the buffers (the context they live in must be current).
    void destroy();
};

} // namespace platform
