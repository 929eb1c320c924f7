// RenderbufferTarget.cpp -- colour and depth renderbuffers on one framebuffer.
#include "platform/glext/RenderbufferTarget.h"

#include <GL/glext.h>

namespace platform {

// A false result still leaves the three names set and the framebuffer bound, so destroy() can
// release a target that turned out incomplete.
bool RenderbufferTarget::create(int width, int height, GLenum depthFormat)
{
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    // A packed depth and stencil buffer goes to the combined attachment point, which serves both
    // tests from one renderbuffer; with another format the renderbuffer is attached for depth
    // alone.
    GLenum depthAttachment = depthFormat == GL_DEPTH24_STENCIL8 ? GL_DEPTH_STENCIL_ATTACHMENT
                                                                : GL_DEPTH_ATTACHMENT;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, depthAttachment, GL_RENDERBUFFER, depth);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void RenderbufferTarget::destroy()
{
    if (!framebuffer)
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &colour);
    glDeleteRenderbuffers(1, &depth);
    // Zeroed names make a second destroy() return at the test above, before it touches GL.
    framebuffer = colour = depth = 0;
}

} // namespace platform
