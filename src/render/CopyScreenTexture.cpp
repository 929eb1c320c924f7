// CopyScreenTexture.cpp -- screen-copy textures.
#include "render/CopyScreenTexture.h"

#include "platform/sdl/Display.h"
#include "render/PictureScale.h"
#include "resources/TextureHolder.h"

CopyScreenTexture::CopyScreenTexture(int width, int height, bool compressed)
    : width(width), height(height), target(textureTargetFor(width, height)), compressed(compressed)
{
    glGenTextures(1, &name);
    allocate();
}

CopyScreenTexture::CopyScreenTexture(Sizing sizing, int designSide)
    // A 4:3 picture is never two powers of two: its copy is a rectangle.
    : width(0), height(0),
      target(sizing == Sizing::picture ? GL_TEXTURE_RECTANGLE_NV : GL_TEXTURE_2D), sizing(sizing),
      designSide(designSide)
{
    // Width and height are still 0, so followPicture() sees a change and allocates the first
    // storage; the name must exist by then.
    glGenTextures(1, &name);
    followPicture();
}

CopyScreenTexture* CopyScreenTexture::forPicture()
{
    return new CopyScreenTexture(Sizing::picture, 0);
}

CopyScreenTexture* CopyScreenTexture::forScaledSide(int designSide)
{
    return new CopyScreenTexture(Sizing::scaledSide, designSide);
}

CopyScreenTexture::~CopyScreenTexture()
{
    // Needs a current context that shares this texture.
    glDeleteTextures(1, &name);
}

void CopyScreenTexture::allocate()
{
    bind();
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // A null image reserves storage with undefined contents, so an earlier copy is lost on
    // reallocation. The texture name stays the same, and holders of it need no update.
    glTexImage2D(target, 0, compressed ? GL_COMPRESSED_RGB_S3TC_DXT1_EXT : GL_RGB, width, height,
                 0, GL_RGB, GL_FLOAT, nullptr);
}

void CopyScreenTexture::followPicture()
{
    int w = width, h = height;
    if (sizing == Sizing::picture) {
        const platform::PictureSize picture = platform::pictureSize();
        w = picture.width;
        h = picture.height;
    } else if (sizing == Sizing::scaledSide) {
        w = h = render::scaledSide(designSide);
    }
    // A texture of fixed size matches neither case above and leaves here.
    if (w == width && h == height)
        return;
    width = w;
    height = h;
    allocate();
}

void CopyScreenTexture::copy(int xOffset, int yOffset, int x, int y, int w, int h)
{
    // Comes before the size defaults are read: if the picture grew from 640x480 to 1280x960, -1
    // now means 1280 and 960. As -1 takes the whole side, it belongs with a zero offset.
    followPicture();
    bind();
    glCopyTexSubImage2D(target, 0, xOffset, yOffset, x, y, w == -1 ? width : w,
                        h == -1 ? height : h);
}

void CopyScreenTexture::bind()
{
    glBindTexture(target, name);
}

void CopyScreenTexture::enable()
{
    // Enables the target only; bind() is still needed to choose the texture. Pair it with
    // disable() on the same object, since rectangle and 2D targets are switched separately.
    glEnable(target);
}

void CopyScreenTexture::disable()
{
    glDisable(target);
}
