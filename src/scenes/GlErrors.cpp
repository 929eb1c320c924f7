// GlErrors.cpp -- printing and counting pending GL errors.
#include "scenes/GlErrors.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>

namespace {
// Drains GL's pending errors to standard output and keeps a running total, never reset here.
long printed = 0;
} // namespace

void printGlErrors()
{
    // Each glGetError call returns and clears one error, so several may need reading.
    for (GLenum code = glGetError(); code != GL_NO_ERROR; code = glGetError()) {
        ++printed;
        const GLubyte* text = gluErrorString(code);
        if (text)
            std::printf("%s\n", reinterpret_cast<const char*>(text));
        else
            std::printf("GL error 0x%04x\n", unsigned(code));
    }
}

long printedGlErrors()
{
    return printed;
}
