// The drawing worker: a job drawn on the worker's own context and thread
// gives the pixels the window's context gives for the same drawing, additive
// passes split between contexts onto one picture give the pixels of one
// context, the worker inherits the window context's drawing state, and
// QUORVEX_DRAW_THREADS=0 keeps everything on one context.
#include "platform/sdl/Display.h"
#include "platform/sdl/DrawWorker.h"
#include "support/GlContext.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using testsupport::GlTest;

namespace {

// Additive lines of several widths and alphas over a half-covered quad: what
// the glowing line scenes draw, where 8-bit sums saturate in places. The
// passes in `passes` (bits 0..2) are drawn; the quad with bit 3, after a clear.
void drawGlow(unsigned passes = 15)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, platform::kPictureWidth, platform::kPictureHeight, 0, 0, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    if (passes & 8) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glBegin(GL_QUADS);
        glColor4f(0, 0.25f, 0, 1);
        glVertex2f(0, 240);
        glVertex2f(640, 240);
        glColor4f(0.5f, 0, 0.125f, 0.5f);
        glVertex2f(640, 480);
        glVertex2f(0, 480);
        glEnd();
    }
    for (int pass = 0; pass < 3; ++pass) {
        if (!(passes & (1u << pass)))
            continue;
        glLineWidth(float(8 >> pass));
        glColor4f(pass == 1 ? 1.0f : 0.0f, 1, 1, 0.03125f * float(1 << pass));
        glBegin(GL_LINE_STRIP);
        for (int i = 0; i < 400; ++i)
            glVertex2f(320 + 300 * std::sin(i * 0.173f), 240 + 220 * std::cos(i * 0.291f));
        glEnd();
    }
}

std::vector<unsigned char> readTexture(GLuint texture)
{
    std::vector<unsigned char> pixels(size_t(platform::kPictureWidth) * platform::kPictureHeight * 4);
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    glGetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

std::vector<unsigned char> readBottomUp()
{
    std::vector<unsigned char> pixels(size_t(platform::kPictureWidth) * platform::kPictureHeight * 4);
    glReadPixels(0, 0, platform::kPictureWidth, platform::kPictureHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
    return pixels;
}

GLuint pictureTexture()
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, platform::kPictureWidth, platform::kPictureHeight, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    return texture;
}

} // namespace

TEST_F(GlTest, AWorkerDrawsThePixelsTheWindowContextDraws)
{
    platform::DrawWorker worker;
    ASSERT_TRUE(worker.start(platform::kPictureWidth, platform::kPictureHeight));
    const GLuint texture = pictureTexture();

    // The same job twice: a second run reuses the context and its target.
    for (int round = 0; round < 2; ++round) {
        worker.run([&] {
            drawGlow();
            worker.copyTargetInto(GL_TEXTURE_RECTANGLE, texture);
        });
        worker.join();
        const std::vector<unsigned char> fromWorker = readTexture(texture);

        platform::bindPictureTarget();
        drawGlow();
        const std::vector<unsigned char> here = readBottomUp();
        ASSERT_EQ(fromWorker.size(), here.size());
        size_t differing = 0;
        for (size_t i = 0; i < here.size(); ++i)
            differing += fromWorker[i] != here[i];
        EXPECT_EQ(differing, 0u) << "round " << round;
        // Something was drawn, and the sums saturate somewhere.
        EXPECT_GT(std::count(here.begin(), here.end(), 255), 0);
    }
    glDeleteTextures(1, &texture);
}

TEST_F(GlTest, AdditivePassesSplitOverContextsGiveThePixelsOfOne)
{
    // The quad and the thin pass here, the two wider ones from two workers
    // onto the same picture at once; then all of it here alone.
    platform::DrawWorker wide, middle;
    ASSERT_TRUE(wide.start(platform::kPictureWidth, platform::kPictureHeight));
    ASSERT_TRUE(middle.start(platform::kPictureWidth, platform::kPictureHeight));
    platform::bindPictureTarget();
    for (int round = 0; round < 3; ++round) {
        drawGlow(8);
        wide.runOntoPicture([] { drawGlow(1); });
        middle.runOntoPicture([] { drawGlow(2); });
        drawGlow(4);
        wide.join();
        middle.join();
        const std::vector<unsigned char> split = readBottomUp();
        drawGlow();
        const std::vector<unsigned char> one = readBottomUp();
        size_t differing = 0;
        for (size_t i = 0; i < one.size(); ++i)
            differing += split[i] != one[i];
        EXPECT_EQ(differing, 0u) << "round " << round;
        EXPECT_GT(std::count(one.begin(), one.end(), 255), 0);
    }
}

TEST_F(GlTest, AWorkerInheritsTheDrawingStateOfTheWindowContext)
{
    platform::DrawWorker worker;
    ASSERT_TRUE(worker.start(platform::kPictureWidth, platform::kPictureHeight));
    glShadeModel(GL_FLAT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    GLint shade = 0, source = 0, destination = 0, depthFunc = 0, polygon[2] = {};
    GLboolean blend = GL_FALSE, depth = GL_FALSE;
    GLint viewport[4] = {};
    worker.run([&] {
        glGetIntegerv(GL_SHADE_MODEL, &shade);
        glGetIntegerv(GL_BLEND_SRC, &source);
        glGetIntegerv(GL_BLEND_DST, &destination);
        glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
        glGetIntegerv(GL_POLYGON_MODE, polygon);
        glGetIntegerv(GL_VIEWPORT, viewport);
        blend = glIsEnabled(GL_BLEND);
        depth = glIsEnabled(GL_DEPTH_TEST);
    });
    worker.join();
    EXPECT_EQ(shade, GL_FLAT);
    EXPECT_TRUE(blend);
    EXPECT_EQ(source, GL_DST_COLOR);
    EXPECT_EQ(destination, GL_ZERO);
    EXPECT_TRUE(depth);
    EXPECT_EQ(depthFunc, GL_LEQUAL);
    EXPECT_EQ(polygon[0], GL_LINE);
    EXPECT_EQ(viewport[2], platform::kPictureWidth);
    EXPECT_EQ(viewport[3], platform::kPictureHeight);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

TEST_F(GlTest, AJobMayOverwriteWhatTheWindowContextIsStillReading)
{
    // The window context draws a texture while the worker is asked to
    // overwrite it: the window's drawing sees the texture as it was.
    platform::DrawWorker worker;
    ASSERT_TRUE(worker.start(platform::kPictureWidth, platform::kPictureHeight));
    const GLuint texture = pictureTexture();
    std::vector<unsigned char> red(size_t(platform::kPictureWidth) * platform::kPictureHeight * 4, 0);
    for (size_t i = 0; i < red.size(); i += 4)
        red[i] = red[i + 3] = 255;
    glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, platform::kPictureWidth, platform::kPictureHeight, GL_RGBA,
                    GL_UNSIGNED_BYTE, red.data());

    platform::bindPictureTarget();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_RECTANGLE);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(640, 0);
    glVertex2f(1, 0);
    glTexCoord2f(640, 480);
    glVertex2f(1, 1);
    glTexCoord2f(0, 480);
    glVertex2f(0, 1);
    glEnd();
    glDisable(GL_TEXTURE_RECTANGLE);
    worker.run([&] {
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        worker.copyTargetInto(GL_TEXTURE_RECTANGLE, texture);
    });
    worker.join();
    const auto picture = testsupport::readPicture();
    EXPECT_EQ(testsupport::pixelAt(picture, 320, 240).r, 255);
    EXPECT_EQ(testsupport::pixelAt(picture, 320, 240).b, 0);
    EXPECT_EQ(readTexture(texture)[2], 255); // and the worker's blue is there after the join
    glDeleteTextures(1, &texture);
}

TEST(DrawWorkerChoice, TurnedOffByTheEnvironment)
{
    setenv("QUORVEX_DRAW_THREADS", "0", 1);
    testsupport::openGlContext();
    EXPECT_FALSE(platform::drawWorkersAllowed());
    platform::DrawWorker worker;
    EXPECT_FALSE(worker.start(platform::kPictureWidth, platform::kPictureHeight));
    EXPECT_FALSE(worker.running());
    unsetenv("QUORVEX_DRAW_THREADS");
}
