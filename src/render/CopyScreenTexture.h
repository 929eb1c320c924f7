// CopyScreenTexture.h -- a texture that receives copies of the picture.
//
// Storage is allocated once by the constructor; copy() then only moves
// pixels (glCopyTexSubImage2D). The target follows the size rule: both
// sides powers of two give GL_TEXTURE_2D, anything else a rectangle texture
// addressed in texels. Needs a current GL context.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

class CopyScreenTexture {
public:
    CopyScreenTexture(int width, int height, bool compressed);
    ~CopyScreenTexture();
    CopyScreenTexture(const CopyScreenTexture&) = delete;
    CopyScreenTexture& operator=(const CopyScreenTexture&) = delete;

    // Copies the w × h picture area at (x, y) into the texture at
    // (xOffset, yOffset); -1 stands for the texture's width or height.
    void copy(int xOffset, int yOffset, int x, int y, int w = -1, int h = -1);
    void bind();
    void enable();
    void disable();

    int width, height;
    GLenum target;
    GLuint name = 0;
};
