// GlContext.cpp -- headless GL context for tests.
#include "support/GlContext.h"

#include "platform/sdl/Display.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace testsupport {

// Gives the tests one 640x480 window and context per process, puts GL in a known state before a
// test and reads the drawn pixels back. A context that already exists ends openGlContext at once,
// so a later suite can call it again. SetUp needs that context; TearDown then checks for GL errors
// raised since SetUp.
void openGlContext()
{
    if (platform::hasContext())
        return;
    ASSERT_TRUE(platform::initVideo());
    ASSERT_TRUE(platform::createWindow("Quorvex test", 640, 480, false));
    ASSERT_TRUE(platform::createContext());
    ASSERT_TRUE(platform::makeCurrent());
}

std::vector<unsigned char> readPicture()
{
    std::vector<unsigned char> bottomUp(640 * 480 * 4), topDown(640 * 480 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    // GL hands out the bottom row first, so row 0 of the result is copied from row 479.
    for (int y = 0; y < 480; ++y)
        std::copy_n(&bottomUp[(479 - y) * 640 * 4], 640 * 4, &topDown[y * 640 * 4]);
    return topDown;
}

Rgba pixelAt(const std::vector<unsigned char>& picture, int x, int y)
{
    const unsigned char* p = &picture[(y * 640 + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void GlTest::SetUp()
{
    ASSERT_TRUE(platform::hasContext());
    // glGetError clears what it returns: errors left from before are drained here, or TearDown
    // would blame them on this test.
    while (glGetError() != GL_NO_ERROR) {
    }
    glViewport(0, 0, 640, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void GlTest::TearDown()
{
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace testsupport
