// DsdtEffect.cpp -- offset-texture distortion over the whole picture.
#include "render/DsdtEffect.h"

#include "platform/glext/NvidiaGl.h"
#include "render/OffsetMap.h"
#include "render/PictureScale.h"
#include "resources/TextureHolder.h"

#include <cstdio>

const char* const kDsdtProgram2d =
    "!!TS1.0\t\t\t\t\t\t\t\t\ntexture_2d();\t\t\t\t\t\t\t\noffset_2d(tex0,1,0,0,1);\t\t\t\t\n"
    "nop();\t\t\t\t\t\t\t\t\t\nnop();\t\t\t\t\t\t\t\t\t\n";
const char* const kDsdtProgramRectangle =
    "!!TS1.0\t\t\t\t\t\t\t\t\ntexture_2d();\t\t\t\t\t\t\t\noffset_rectangle(tex0,1,0,0,1);\t\t\n"
    "nop();                                 \nnop();                                 \n";

DsdtEffect::DsdtEffect(int width, int height)
    : width(width), height(height),
      screenCopy(width == 640 && height == 480 ? CopyScreenTexture::forPicture()
                                               : new CopyScreenTexture(width, height, false)),
      rectangle(screenCopy->target != GL_TEXTURE_2D)
{
    updateOffsetMatrix();
    program.beginCompile();
    nvparse(rectangle ? kDsdtProgramRectangle : kDsdtProgram2d);
    program.endCompile();
    for (const char* const* e = nvparse_get_errors(); e && *e; ++e)
        std::fprintf(stderr, "%s\n", *e);
}

DsdtEffect::~DsdtEffect()
{
    delete screenCopy;
}

int DsdtEffect::render(float t)
{
    // The picture so far goes to the driver's drawing threads while the map
    // is computed; the copy below waits for it.
    glFlush();
    if (offsetMap)
        offsetMap->regenerate(t);
    return renderWithCurrentMap();
}

void DsdtEffect::updateOffsetMatrix()
{
    // Rectangle coordinates are texels of the copy, as many per design
    // pixel as the picture has; 2D ones run 0..1 over it.
    const float scale = rectangle ? static_cast<float>(screenCopy->width) / width : 1.0f;
    offsetMatrix[0] = rectangle ? kDsdtPixelsPerMapUnit * scale : kDsdtPixelsPerMapUnit / width;
    offsetMatrix[1] = offsetMatrix[2] = 0;
    offsetMatrix[3] = rectangle ? kDsdtPixelsPerMapUnit * scale : kDsdtPixelsPerMapUnit / height;
}

int DsdtEffect::renderWithCurrentMap()
{
    screenCopy->copy(0, 0, 0, 0);
    updateOffsetMatrix();
    glClear(GL_COLOR_BUFFER_BIT);

    glActiveTextureARB(GL_TEXTURE0);
    if (offsetMap) {
        glEnable(offsetMap->texture.target);
        offsetMap->texture.bind();
    }
    glActiveTextureARB(GL_TEXTURE1);
    screenCopy->enable();
    screenCopy->bind();
    // The program first: enabling the texture shaders then picks the form
    // of it made for the current fog.
    program.draw();
    glEnable(GL_TEXTURE_SHADER_NV);
    // The programs' own matrix is the identity: a map unit would be a texel
    // of a rectangle copy and the whole width of a 2D one. Both get the
    // same on-screen scale here.
    glTexEnvfv(GL_TEXTURE_SHADER_NV, GL_OFFSET_TEXTURE_MATRIX_NV, offsetMatrix);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, 0, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float s1 = rectangle ? static_cast<float>(screenCopy->width) : 1,
                t1 = rectangle ? static_cast<float>(screenCopy->height) : 1;
    glBegin(GL_QUADS);
    glMultiTexCoord2fARB(GL_TEXTURE0, 0, 0);
    glMultiTexCoord2fARB(GL_TEXTURE1, 0, 0);
    glVertex2f(0, 0);
    glMultiTexCoord2fARB(GL_TEXTURE0, 1, 0);
    glMultiTexCoord2fARB(GL_TEXTURE1, s1, 0);
    glVertex2f(w, 0);
    glMultiTexCoord2fARB(GL_TEXTURE0, 1, 1);
    glMultiTexCoord2fARB(GL_TEXTURE1, s1, t1);
    glVertex2f(w, h);
    glMultiTexCoord2fARB(GL_TEXTURE0, 0, 1);
    glMultiTexCoord2fARB(GL_TEXTURE1, 0, t1);
    glVertex2f(0, h);
    glEnd();

    glActiveTextureARB(GL_TEXTURE1);
    screenCopy->disable();
    glActiveTextureARB(GL_TEXTURE0);
    if (offsetMap)
        glDisable(offsetMap->texture.target);
    glDisable(GL_TEXTURE_SHADER_NV);
    return 0;
}
