// TextureHolder.h -- owns one GL texture name and the target it binds to, and
// the rule that picks the target for an image size.
//
// Needs a current GL context for bind() and release(); a holder that was never
// bound touches no GL state, not even when destroyed.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#ifndef GL_TEXTURE_RECTANGLE_NV
#define GL_TEXTURE_RECTANGLE_NV 0x84F5
#endif

class TextureHolder {
public:
    explicit TextureHolder(GLenum target = GL_TEXTURE_2D) : target(target) {}
    virtual ~TextureHolder();
    TextureHolder(const TextureHolder&) = delete;
    TextureHolder& operator=(const TextureHolder&) = delete;

    // Generates the name on first use, then binds it to the target.
    void bind();
    // Deletes the name; the next bind() generates a new one.
    void release();

    bool created = false;
    GLuint name = 0; // valid while created
    GLenum target;
};

// True for 1, 2, 4, 8, ...; false for 0 and negative sizes.
bool isPowerOfTwo(int n);

// GL_TEXTURE_2D when both sides are powers of two, else GL_TEXTURE_RECTANGLE_NV
// (coordinates in texels, 0..width and 0..height).
GLenum textureTargetFor(int width, int height);
