// Render targets on the real driver: screen copies of both targets, the
// pbuffer's own context, and the shadow light's depth comparison.
#include "platform/sdl/Display.h"
#include "platform/glext/NvidiaGl.h"
#include "render/CopyScreenTexture.h"
#include "render/PBuffer.h"
#include "render/ShadowLight.h"
#include "support/GlContext.h"

#include <GL/glu.h>

#include <vector>

namespace {

using testsupport::GlTest;
using testsupport::pixelAt;
using testsupport::readPicture;

// Pixel-coordinate projection, y up, like the picture itself.
void pixelProjection()
{
    // One unit equals one pixel while the viewport is 640 × 480. The modelview matrix is left
    // current, so callers can transform or draw straight away.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 640, 0, 480, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// A pattern no two nearby pixels share: red ramps with x, green with y.
void drawRamps()
{
    // The four corner colours are interpolated across the window: red reaches 0.5 at x = 320 and
    // green 0.5 at y = 240. The colour ends as white, so later drawing is not tinted.
    glBegin(GL_QUADS);
    glColor3f(0, 0, 0.5f);
    glVertex2f(0, 0);
    glColor3f(1, 0, 0.5f);
    glVertex2f(640, 0);
    glColor3f(1, 1, 0.5f);
    glVertex2f(640, 480);
    glColor3f(0, 1, 0.5f);
    glVertex2f(0, 480);
    glEnd();
    glColor3f(1, 1, 1);
}

// Draws the texture from the lower-left corner over w × h pixels. (s, t) is the far corner in the
// target's own units: texels for a rectangle texture, 1 for a 2D one. GL_REPLACE ignores the
// current colour, so the texels come back unmodulated; the default GL_MODULATE is restored
// afterwards.
void drawTexture(GLenum target, float w, float h, float s, float t)
{
    glEnable(target);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(s, 0);
    glVertex2f(w, 0);
    glTexCoord2f(s, t);
    glVertex2f(w, h);
    glTexCoord2f(0, t);
    glVertex2f(0, h);
    glEnd();
    glDisable(target);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

TEST_F(GlTest, ScreenCopiesTakeTheWholeAreaIntoTheirTarget)
{
    struct Case {
        int width, height;
        GLenum target;
        float s, t; // texture coordinates of the far corner
    };
    // At 512 the texture is taller than the 480-row window, so its top 32 rows have no picture
    // pixels behind them.
    const Case cases[] = {{640, 480, GL_TEXTURE_RECTANGLE_NV, 640, 480}, {512, 512, GL_TEXTURE_2D, 1, 1}};
    pixelProjection();
    for (const Case& c : cases) {
        CopyScreenTexture copy(c.width, c.height, false);
        EXPECT_EQ(copy.target, c.target) << c.width;
        drawRamps();
        std::vector<unsigned char> before = readPicture();
        copy.copy(0, 0, 0, 0); // sizes default to the texture's
        // Wipes the ramps, so a match afterwards can come only from the texture and not from
        // pixels left in the window.
        glClear(GL_COLOR_BUFFER_BIT);
        copy.bind();
        drawTexture(copy.target, float(c.width), float(c.height), c.s, c.t);
        std::vector<unsigned char> after = readPicture();
        // Rows from the top: the copied area is the lower-left width × height.
        int mismatches = 0;
        // The min keeps the first row from going negative: 480 - 512 would be -32, but both cases
        // start at row 0.
        for (int y = 480 - std::min(c.height, 480); y < 480; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int k = 0; k < 3; ++k)
                    mismatches += before[(y * 640 + x) * 4 + k] != after[(y * 640 + x) * 4 + k];
        EXPECT_EQ(mismatches, 0) << c.width << "x" << c.height;
    }
}

TEST_F(GlTest, ScreenCopyWithOffsetAndSize)
{
    pixelProjection();
    CopyScreenTexture copy(64, 64, false);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 0, 0);
    glRecti(100, 50, 110, 60); // red 10 × 10 at (100, 50)
    // This takes the window's lower-left 64 × 64 pixels, which the red square at x = 100 does not
    // reach, so the texture starts without any red.
    copy.copy(0, 0, 0, 0);                 // blue everywhere
    // The arguments run as destination texel, source pixel, then size. Ten texels from 8 end at
    // 17, and ten from 4 end at 13.
    copy.copy(8, 4, 100, 50, 10, 10);      // red into texels (8..17, 4..13)
    std::vector<unsigned char> texels(64 * 64 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    copy.bind();
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    // Testing the red channel is enough, since the blue background has red 0. Texel rows count
    // from the bottom, as in GL.
    auto red = [&](int x, int y) { return texels[(y * 64 + x) * 3] == 255; };
    EXPECT_TRUE(red(8, 4));
    EXPECT_TRUE(red(17, 13));
    // These three texels lie just outside the left, right and upper edges, so a copy that is one
    // texel too large or shifted fails.
    EXPECT_FALSE(red(7, 4));
    EXPECT_FALSE(red(18, 13));
    EXPECT_FALSE(red(8, 14));
    glClearColor(0, 0, 0, 0);
    glColor3f(1, 1, 1);
}

TEST_F(GlTest, PbufferKeepsItsOwnStateAndSharesTextures)
{
    // A texture made in the window's context...
    GLuint shared = 0;
    glGenTextures(1, &shared);
    glBindTexture(GL_TEXTURE_2D, shared);
    const unsigned char green[4] = {0, 255, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
    // The default minifying filter needs mipmaps. With level 0 alone the texture would be
    // incomplete and would not be applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);

    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    PBuffer pbuffer(256, 128);
    pbuffer.create(true);
    EXPECT_EQ(pbuffer.width, 256);
    EXPECT_EQ(pbuffer.height, 128);

    // From here until restoreWindow, GL calls act on the pbuffer's context. Its red clear colour,
    // enabled blending and orthographic projection are left set on purpose, so that any leak into
    // the window's context shows in the checks below.
    pbuffer.makeCurrent();
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 256);
    EXPECT_EQ(viewport[3], 128);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glMatrixMode(GL_PROJECTION);
    glOrtho(0, 256, 0, 128, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    // ...is drawn inside the pbuffer.
    glBindTexture(GL_TEXTURE_2D, shared);
    // Blending is off just for the quad and is enabled again after it, so the two contexts still
    // differ in this state at the switch.
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    // The single coordinate applies to all four vertices and hits the centre of the 1 × 1 texture.
    glTexCoord2f(0.5f, 0.5f);
    glVertex2f(0, 0);
    glVertex2f(10, 0);
    glVertex2f(10, 10);
    glVertex2f(0, 10);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    unsigned char p[4];
    // Pixel (5, 5) is inside the 10 × 10 quad and must be green; (200, 100) is outside it and
    // shows the red clear.
    glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[0], 0);
    glReadPixels(200, 100, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    EXPECT_EQ(p[0], 255) << "the pbuffer's clear colour";
    pbuffer.restoreWindow();

    // The window's context is as it was: clear colour, blending, matrices,
    // viewport, and its picture still bound and untouched.
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 0.0f);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // An identity matrix has 1 here; the pbuffer's glOrtho would have left 2/256.
    EXPECT_EQ(projection[0], 1.0f);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);
    std::vector<unsigned char> picture = readPicture();
    // Row 474 from the top is y = 5 from the bottom, the place where the pbuffer received its
    // green quad. The window must still be black there.
    EXPECT_EQ(pixelAt(picture, 5, 474).r, 0);
    EXPECT_EQ(pixelAt(picture, 5, 474).g, 0);
    pbuffer.release();
    glDeleteTextures(1, &shared);
}

TEST_F(GlTest, ShadowLightViewMapsTheTargetAlongMinusZ)
{
    ShadowLight light;
    light.buildView();
    const float p[3] = {0, 0, 0}; // the target
    float out[3];
    // The matrix is stored by columns: row r of column c is at index 4c + r, so the translation
    // sits at 12 + r.
    for (int r = 0; r < 3; ++r)
        out[r] = light.view[r] * p[0] + light.view[4 + r] * p[1] + light.view[8 + r] * p[2] +
                 light.view[12 + r];
    EXPECT_FLOAT_EQ(out[0], 0);
    EXPECT_FLOAT_EQ(out[1], 0);
    // Eye space looks along minus z, so a target 10 units in front of the light lands at z = -10.
    EXPECT_FLOAT_EQ(out[2], -10);
}

TEST_F(GlTest, ShadowMapGivesLitAndShadowedTexels)
{
    PBuffer pbuffer(512, 512);
    pbuffer.create(true);
    ShadowLight light; // at (0, 0, -10) looking at the origin
    light.createDepthTexture(GL_FLOAT);

    auto square = [](float half, float z) {
        glBegin(GL_QUADS);
        glVertex3f(-half, -half, z);
        glVertex3f(half, -half, z);
        glVertex3f(half, half, z);
        glVertex3f(-half, half, z);
        glEnd();
    };
    // Whatever is drawn between begin and end lands in the light's depth map. The receiver is left
    // out, so the map holds the caster alone.
    light.beginShadowPass(pbuffer);
    square(1, -5); // the caster, half-way to the origin
    light.endShadowPass(pbuffer);

    // Seen from the light itself, the receiver plane at z = 2 shows the
    // caster's shadow (2.4 units across) in the middle and light around it.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The camera stands at the light and shares its field of view, but takes the window's 4:3
    // aspect.
    gluPerspective(light.fov, 640.0 / 480.0, 1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(light.view);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    light.depthTexture.bind();
    light.setupTexGen();
    // Set explicitly, so that the test does not depend on the matrix mode setupTexGen leaves.
    glMatrixMode(GL_MODELVIEW);
    glColor3f(1, 1, 1);
    // The receiver is 12 units from the light and the caster 5, so the caster's edge at 1 projects
    // to 1 × 12 / 5 = 2.4 from the centre. The receiver reaches out to 20, which leaves lit area
    // around the shadow.
    square(20, 2);
    glDisable(GL_TEXTURE_2D);
    // Coordinate generation and the texture matrix are ordinary GL state that would carry over
    // into later textured drawing, so both are put back here.
    for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
        glDisable(gen);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);

    std::vector<unsigned char> picture = readPicture();
    EXPECT_EQ(pixelAt(picture, 320, 240).r, 0) << "shadowed";
    EXPECT_EQ(pixelAt(picture, 330, 250).r, 0) << "shadowed";
    EXPECT_EQ(pixelAt(picture, 520, 240).r, 255) << "lit";
    EXPECT_EQ(pixelAt(picture, 320, 60).r, 255) << "lit";
    pbuffer.release();
}

// The depth pass drawn straight into the shadow map gives the very map the
// pbuffer pass copies, and hands the caller back its state and picture.
TEST_F(GlTest, DepthTexturePassMatchesThePbufferPassAndKeepsTheCallersState)
{
    PBuffer pbuffer(512, 512);
    pbuffer.create(true);
    ShadowLight light;
    // The light is moved off the axis and its target raised, so the casters' depths vary across
    // the map instead of being constant.
    light.position[0] = 3;
    light.position[1] = 12;
    light.position[2] = -9;
    light.target[1] = 1;
    light.createDepthTexture(GL_FLOAT);

    // A tilted quad and a box-like fan, sloped so the bias matters.
    auto casters = [] {
        // Both passes draw through this one function, so identical geometry reaches them and the
        // maps can be compared exactly.
        glBegin(GL_QUADS);
        glVertex3f(-4, 0, -4);
        glVertex3f(4, 1, -4);
        glVertex3f(4, 3, 4);
        glVertex3f(-4, 2, 4);
        glVertex3f(-1, 5, -1);
        glVertex3f(1, 5, -1);
        glVertex3f(1, 4, 1);
        glVertex3f(-1, 4, 1);
        glEnd();
    };
    // Reads the map as 32-bit integers, where the farthest depth, 1.0, becomes 0xffffffff. It
    // leaves the depth texture bound.
    auto readMap = [&] {
        std::vector<GLuint> depth(512 * 512);
        light.depthTexture.bind();
        glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, depth.data());
        return depth;
    };
    light.beginShadowPass(pbuffer);
    casters();
    light.endShadowPass(pbuffer);
    const std::vector<GLuint> copied = readMap();

    // The caller's state, some of it what the pass must change.
    glViewport(10, 20, 300, 200);
    // If the pass kept this scissor box, its drawing would be clipped to a 4 × 4 corner.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 4, 4);
    glEnable(GL_BLEND);
    // With GL_EQUAL and depth writes off, no caster would reach the map unless the pass sets its
    // own depth state.
    glDepthFunc(GL_EQUAL);
    glDepthMask(GL_FALSE);
    // Green alone is masked, so a pass that simply turned all channels back on would be caught.
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
    glLineWidth(8);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 640, 0, 480, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The translation makes the matrix differ from identity, so a pass that resets it instead of
    // restoring it fails.
    glTranslatef(5, 6, 0);
    GLfloat projectionBefore[16], modelBefore[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projectionBefore);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelBefore);

    light.beginDepthTexturePass();
    casters();
    light.endDepthTexturePass();
    const std::vector<GLuint> drawn = readMap();
    size_t differing = 0, covered = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
        differing += drawn[i] != copied[i];
        // Counts texels nearer than the far value. More than a tenth of the map, 26214 texels,
        // must be covered, because two empty maps would also compare equal.
        covered += copied[i] != 0xffffffffu;
    }
    EXPECT_GT(covered, 512u * 512u / 10);
    EXPECT_EQ(differing, 0u);

    // The starting values differ from the expected ones where that matters: depthMask begins as
    // GL_TRUE and framebuffer as -1, so a query that writes nothing cannot pass.
    GLint viewport[4], depthFunc = 0, matrixMode = 0, framebuffer = -1;
    GLboolean depthMask = GL_TRUE, colourMask[4];
    GLfloat projectionAfter[16], modelAfter[16];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    glGetFloatv(GL_PROJECTION_MATRIX, projectionAfter);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelAfter);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(viewport[0], 10);
    EXPECT_EQ(viewport[3], 200);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    // The test did not enable polygon offset, so it must be off again after the pass.
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    EXPECT_EQ(depthFunc, GL_EQUAL);
    EXPECT_EQ(depthMask, GL_FALSE);
    EXPECT_EQ(colourMask[1], GL_FALSE);
    EXPECT_EQ(colourMask[0], GL_TRUE);
    EXPECT_EQ(matrixMode, GL_MODELVIEW);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(projectionAfter[i], projectionBefore[i]) << i;
        EXPECT_EQ(modelAfter[i], modelBefore[i]) << i;
    }
    GLint picture = -1;
    // The framebuffer left by the pass was read above, before this call changes the binding.
    // Comparing it with the picture's own binding avoids assuming that the picture is framebuffer
    // 0.
    platform::bindPictureTarget();
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &picture);
    EXPECT_EQ(framebuffer, picture);

    // Returns the changed state to GL's defaults and the viewport to the full window.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glLineWidth(1);
    glViewport(0, 0, 640, 480);
    pbuffer.release();
}

} // namespace
