// CopyScreenTexture.h -- a texture that receives copies of the picture.
//
// Storage is allocated by the constructor; copy() then only moves pixels
// (glCopyTexSubImage2D). The target follows the size rule: both sides
// powers of two give GL_TEXTURE_2D, anything else a rectangle texture
// addressed in texels. A copy of the whole picture (forPicture) follows the
// picture's size, and a square target of the design (forScaledSide) is
// scaled with the picture and keeps its 2D target, addressed 0..1 as
// designed: both are sized again, contents lost, when the picture's size
// changed since (render/PictureScale.h). Needs a current GL context.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

class CopyScreenTexture {
public:
    CopyScreenTexture(int width, int height, bool compressed);
    ~CopyScreenTexture();
    CopyScreenTexture(const CopyScreenTexture&) = delete;
    CopyScreenTexture& operator=(const CopyScreenTexture&) = delete;

    // A copy of the whole picture, at the picture's size.
    static CopyScreenTexture* forPicture();
    // A GL_TEXTURE_2D square of designSide texels at 640x480, scaled with
    // the picture (render::scaledSide).
    static CopyScreenTexture* forScaledSide(int designSide);

    // Copies the w × h picture area at (x, y) into the texture at
    // (xOffset, yOffset); -1 stands for the texture's width or height.
    void copy(int xOffset, int yOffset, int x, int y, int w = -1, int h = -1);
    void bind();
    void enable();
    void disable();
    // Sizes the storage again when the picture's size asks for another.
    void followPicture();

    int width, height; // texels
    GLenum target;
    GLuint name = 0;

private:
    enum class Sizing { fixed, picture, scaledSide };
    CopyScreenTexture(Sizing sizing, int designSide);
    void allocate();
    Sizing sizing = Sizing::fixed;
    int designSide = 0;
    bool compressed = false;
};
