// PictureScale.cpp -- pixel measures scaled from the 640x480 design.
#include "render/PictureScale.h"

#include "platform/sdl/Display.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <cmath>

namespace render {

float pictureScale()
{
    // The cast keeps the fraction: 720 lines give 1.5.
    return static_cast<float>(platform::pictureSize().height) / platform::kPictureHeight;
}

float toPicturePixels(float designPixels)
{
    return designPixels * pictureScale();
}

void setLineWidth(float designPixels)
{
    glLineWidth(toPicturePixels(designPixels));
}

void setPointSize(float designPixels)
{
    glPointSize(toPicturePixels(designPixels));
}

int scaledSide(int designSide)
{
    const int side = static_cast<int>(std::lround(designSide * static_cast<double>(pictureScale())));
    // Asked once: one driver serves the whole run.
    static GLint texture = 0, renderbuffer = 0;
    // Zero means not answered yet: a query that fails leaves it so, and the next call asks again.
    if (texture <= 0) {
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    }
    int limit = side;
    if (texture > 0 && texture < limit)
        limit = texture;
    if (renderbuffer > 0 && renderbuffer < limit)
        limit = renderbuffer;
    // A side that rounds below 1 becomes 1, so no target is empty. Otherwise the smallest value
    // wins: 512 at 1080 lines is 1152, but 1024 under a limit of 1024.
    return side < 1 ? 1 : limit;
}

} // namespace render
