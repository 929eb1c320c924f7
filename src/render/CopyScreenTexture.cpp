// CopyScreenTexture.cpp -- screen-copy textures.
#include "render/CopyScreenTexture.h"

#include "resources/TextureHolder.h"

// Keeps a texture that parts of the framebuffer are copied into. The constructor reserves the
// storage without filling it, and copy() overwrites regions of it. enable() and bind() are
// separate steps on the active texture unit, and drawing with the copy needs both.
CopyScreenTexture::CopyScreenTexture(int width, int height, bool compressed)
    : width(width), height(height), target(textureTargetFor(width, height))
{
    glGenTextures(1, &name);
    bind();
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(target, 0, compressed ? GL_COMPRESSED_RGB_S3TC_DXT1_EXT : GL_RGB, width, height,
                 0, GL_RGB, GL_FLOAT, nullptr);
}

CopyScreenTexture::~CopyScreenTexture()
{
    glDeleteTextures(1, &name);
}

void CopyScreenTexture::copy(int xOffset, int yOffset, int x, int y, int w, int h)
{
    bind();
    // Offset plus size must stay within the texture, so the -1 defaults only fit with zero
    // offsets.
    glCopyTexSubImage2D(target, 0, xOffset, yOffset, x, y, w == -1 ? width : w,
                        h == -1 ? height : h);
}

void CopyScreenTexture::bind()
{
    glBindTexture(target, name);
}

void CopyScreenTexture::enable()
{
    glEnable(target);
}

void CopyScreenTexture::disable()
{
    glDisable(target);
}
