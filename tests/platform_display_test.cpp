// The headless display: a compatibility context with the 640x480 picture.
#include "support/GlContext.h"

#include <GL/gl.h>

using testsupport::GlTest;

TEST_F(GlTest, PictureIs640x480WithDepthAndStencil)
{
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);
    GLint depthBits = 0, stencilBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    // Lower bounds, since a driver may grant more bits than were asked for.
    EXPECT_GE(depthBits, 16);
    EXPECT_GE(stencilBits, 1);
}

TEST_F(GlTest, ImmediateModeDrawsIntoThePicture)
{
    glMatrixMode(GL_PROJECTION);
    // glOrtho multiplies onto the current projection, so this relies on starting from an identity.
    // With bottom 480 and top 0, y runs down.
    glOrtho(0, 640, 480, 0, 0, 10);
    glColor3f(1, 0, 0);
    glBegin(GL_QUADS);
    glVertex2f(10, 10);
    glVertex2f(20, 10);
    glVertex2f(20, 20);
    glVertex2f(10, 20);
    glEnd();
    auto picture = testsupport::readPicture();
    EXPECT_EQ(testsupport::pixelAt(picture, 15, 15).r, 255);
    // Five rows below the quad's lower edge, so this pixel must keep the background.
    EXPECT_EQ(testsupport::pixelAt(picture, 15, 25).r, 0);
}
