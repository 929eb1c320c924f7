// PictureQuad.cpp -- the whole-picture quad of a rectangle texture.
#include "render/PictureQuad.h"

#include <GL/gl.h>

void drawPictureQuad()
{
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(640, 0);
    glVertex2f(640, 0);
    glTexCoord2f(640, 480);
    glVertex2f(640, 480);
    glTexCoord2f(0, 480);
    glVertex2f(0, 480);
    glEnd();
}
