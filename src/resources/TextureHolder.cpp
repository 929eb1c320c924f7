// TextureHolder.cpp -- texture name ownership and the size rule.
#include "resources/TextureHolder.h"

TextureHolder::~TextureHolder()
{
    release();
}

void TextureHolder::bind()
{
    if (!created) {
        glGenTextures(1, &name);
        created = true;
    }
    glBindTexture(target, name);
}

void TextureHolder::release()
{
    if (created) {
        glDeleteTextures(1, &name);
        created = false;
    }
}

bool isPowerOfTwo(int n)
{
    // An exact integer test. It agrees with 2^ceil(ln n / ln 2) == n for
    // every texture size, but unlike that floating-point form it does not
    // call 0 a power of two, nor miss 2^29, where the quotient of the
    // logarithms rounds to 29.000000000000004.
    return n > 0 && (n & (n - 1)) == 0;
}

GLenum textureTargetFor(int width, int height)
{
    return isPowerOfTwo(width) && isPowerOfTwo(height) ? GL_TEXTURE_2D : GL_TEXTURE_RECTANGLE_NV;
}
