// plane_scene_test.cpp -- the valley and its morph, the scroller rows and
// texture, camera weights, the once-per-run white switch, the grab, and what
// the scene puts on the screen at full and at low quality.
//
// Relies on the show's own archive in the build folder ("plane.3DS",
// "plane.swf", "scroller.jpg"), a real GL context and quorvex-frames.
#include "model/Model3ds.h"
#include "model/Random.h"
#include "registry/DemoResources.h"
#include "scenes/PlaneScene.h"
#include "support/FrameRun.h"
#include "support/GlContext.h"
#include "swf/swfScript.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

float secondsAt(double beats)
{
    return float(beats * 60.0 / 130.0);
}

TEST(PlaneValley, FloorLineSeedsAndRidges)
{
    std::vector<Vec3> terrain(PlaneScene::kPoints);
    for (int n = 0; n < 3; ++n) {
        generateValley(terrain.data());
        float leftRidge = 0, rightRidge = 0;
        for (int r = 0; r < 65; ++r) {
            for (int c = 0; c < 65; ++c) {
                const Vec3& p = terrain[c + 65 * r];
                ASSERT_EQ(p.x, 5.0f * (c - 32));
                ASSERT_EQ(p.y, 5.0f * (r - 32));
                if (c == 32)
                    EXPECT_EQ(p.z, (r == 0 || r == 32 || r == 64) ? 0.0f : -1.0f) << r;
                else
                    EXPECT_NE(p.z, -1.0f) << c << "," << r; // every other point is refined
            }
            leftRidge += terrain[65 * r].z / 65;
            rightRidge += terrain[64 + 65 * r].z / 65;
        }
        for (int r : {0, 32, 64}) {
            EXPECT_EQ(terrain[65 * r].z, 15.0f);
            EXPECT_EQ(terrain[64 + 65 * r].z, 15.0f);
        }
        // The edges stay ridges on average: seeded at 15, refined around it.
        EXPECT_GT(leftRidge, 5);
        EXPECT_GT(rightRidge, 5);
    }
    EXPECT_EQ(scrollerRows(64).first, 6);
    EXPECT_EQ(scrollerRows(64).end, 57); // strips 6..56, the picture to row 57
}

class PlaneSceneTest : public testsupport::GlTest {
protected:
    static void SetUpTestSuite()
    {
        GlTest::SetUpTestSuite();
        resources = new DemoResources();
        resources->good = 1;
        scene = new PlaneScene(resources);
    }
    static void TearDownTestSuite()
    {
        delete scene;
        delete resources;
    }

    struct Count {
        int lit = 0, green = 0, white = 0;
    };
    static Count countPixels()
    {
        const auto picture = testsupport::readPicture();
        Count count;
        for (size_t i = 0; i < picture.size(); i += 4) {
            const int r = picture[i], g = picture[i + 1], b = picture[i + 2];
            count.lit += r > 8 || g > 8 || b > 8;
            count.green += g > r + 16 && g > b + 16;
            count.white += r > 240 && g > 240 && b > 240;
        }
        return count;
    }

    static DemoResources* resources;
    static PlaneScene* scene;
};
DemoResources* PlaneSceneTest::resources = nullptr;
PlaneScene* PlaneSceneTest::scene = nullptr;

TEST_F(PlaneSceneTest, BuildsItsDataAndTheCompressedScroller)
{
    ASSERT_NE(scene->planeModel->file, nullptr);
    ASSERT_NE(scene->planeAnim, nullptr);
    EXPECT_FLOAT_EQ(scene->planeModel->nearPlane, 5);
    EXPECT_FLOAT_EQ(scene->planeModel->farPlane, 400);
    EXPECT_EQ(scene->grabTexture, resources->get("Capture1"));
    EXPECT_FLOAT_EQ(scene->grabTime, 10.0f);
    EXPECT_NEAR(scene->duration, secondsAt(32), 1e-4);
    for (int i : {0, 64, 65 * 64, 65 * 65 - 1}) {
        EXPECT_EQ(scene->rowStrips[i], unsigned(i));
        EXPECT_EQ(scene->colStrips[i], unsigned((i % 65) * 65 + i / 65));
    }

    // The driver keeps the picture as DXT1: 8 bytes per 4 x 4 block.
    scene->scroller.bind();
    GLint compressed = 0, format = 0, size = 0, width = 0, height = 0, filter = 0, wrap = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(compressed, GL_TRUE);
    EXPECT_EQ(format, GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
    EXPECT_EQ(size, width / 4 * (height / 4) * 8);
    EXPECT_GE(width, 256);
    EXPECT_EQ(filter, GL_NEAREST);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
}

TEST_F(PlaneSceneTest, GrowsFromFlatThenMorphsBetweenTheFourLandscapes)
{
    const struct {
        float x, s;
        int from, to;
        float u, heightScale;
    } cases[] = {
        {0.0f, 0.0f, 0, 1, 0.0f, 0.0f},          // t = 0: flat
        {0.0f, 0.25f, 0, 1, 0.0f, 1.0f / 16},    // beat 1: (1/2)^4
        {1.5f, 1.0f, 1, 2, 0.5f, 1.0f},          // from beat 2: full heights
        {3.25f, 4.0f, 3, 0, 0.25f, 1.0f},        // the last blends back into the first
        {6.0f, 1.0f, 2, 3, 0.0f, 1.0f},          // x is taken mod 4
        {-0.5f, 1.0f, 3, 0, 0.5f, 1.0f},         // below 0: folded, never outside
    };
    for (const auto& c : cases) {
        scene->morphValley(c.x, c.s);
        for (int p : {0, 33, 32 + 65 * 10, 4000, 65 * 65 - 1}) {
            const Vec3& from = scene->terrains[c.from][p];
            const Vec3& to = scene->terrains[c.to][p];
            const Vec3& m = scene->mesh[p];
            EXPECT_FLOAT_EQ(m.x, from.x) << c.x;
            EXPECT_FLOAT_EQ(m.y, from.y) << c.x;
            EXPECT_NEAR(m.z, (from.z + c.u * (to.z - from.z)) * c.heightScale, 1e-4) << c.x << " " << p;
        }
    }
}

// Leaving out the scroller's quads that reach only black texels changes no
// pixel, at any camera, level or slide of the picture.
TEST_F(PlaneSceneTest, LeavingOutTheDarkScrollerQuadsChangesNoPixel)
{
    ASSERT_GT(scene->scrollerWidth, 0);
    int differing = 0, checked = 0;
    for (double beats : {1.0, 4.3, 5.1, 9.6, 13.2, 14.6, 17.7, 22.4, 26.1, 30.2}) {
        // A first frame settles the animations: a jump over the rhythm
        // loop's end applies only its first frame.
        scene->render(secondsAt(beats));
        std::vector<unsigned char> pictures[2];
        for (int skip = 0; skip < 2; ++skip) {
            scene->skipDarkScroller = skip == 1;
            scene->render(secondsAt(beats));
            pictures[skip] = testsupport::readPicture();
        }
        ASSERT_EQ(*scene->white, 0) << beats;
        for (size_t i = 0; i < pictures[0].size(); i += 4)
            for (int c = 0; c < 3; ++c) {
                differing += pictures[0][i + c] != pictures[1][i + c];
                checked += pictures[0][i + c] > 8;
            }
    }
    scene->skipDarkScroller = true;
    EXPECT_EQ(differing, 0);
    EXPECT_GT(checked, 100000);
}

// A camera weighted below 0 is still drawn: grid and scroller at alpha 0,
// the streaks at their own alpha. A weight of 0 draws nothing.
TEST_F(PlaneSceneTest, ANegativeWeightStillDrawsTheStreaks)
{
    PlaneScene bare(resources);
    bare.planeAnim.reset(); // the weights are left as set here
    for (auto& w : bare.cameraWeight)
        w[3] = 0;
    bare.render(secondsAt(4));
    EXPECT_EQ(countPixels().lit, 0);

    bare.cameraWeight[0][3] = -1;
    bare.render(secondsAt(4));
    const Count negative = countPixels();
    EXPECT_GT(negative.lit, 200);
    EXPECT_EQ(negative.green, 0);

    bare.cameraWeight[0][3] = 1.4f;
    bare.render(secondsAt(4));
    EXPECT_GT(countPixels().green, 20000);
    // The Demo's overlay after the frame draws filled, not as lines.
    GLint mode[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(mode[0], GL_FILL);
}

// The whole run's first raise of "white" that this scene meets is lowered at
// once; the next one turns the picture into dark lines on white, without
// streaks. Beats 2..5 pass no frame command of the rhythm animation.
TEST_F(PlaneSceneTest, TheFirstWhiteRaiseIsSwallowedALaterOneTurnsWhite)
{
    *scene->white = 1;
    scene->render(secondsAt(2.5));
    EXPECT_EQ(*scene->white, 0);
    Count count = countPixels();
    EXPECT_GT(count.green, 20000);
    EXPECT_LT(testsupport::pixelAt(testsupport::readPicture(), 320, 10).r, 8); // dark sky

    *scene->white = 1;
    scene->render(secondsAt(3.5));
    EXPECT_EQ(*scene->white, 1);
    count = countPixels();
    EXPECT_EQ(count.green, 0);
    EXPECT_GT(count.white, 640 * 480 / 10);
    const auto picture = testsupport::readPicture();
    EXPECT_GT(testsupport::pixelAt(picture, 320, 10).r, 240); // the sky above the valley
    *scene->white = 0;
}

TEST_F(PlaneSceneTest, GrabsAfterTenSecondsAndFinishesAt32Beats)
{
    PlaneScene fresh(resources);
    EXPECT_EQ(fresh.render(9.99f), 0);
    EXPECT_FALSE(fresh.grabbed);
    EXPECT_EQ(fresh.render(10.01f), 0);
    EXPECT_TRUE(fresh.grabbed);
    EXPECT_EQ(fresh.render(fresh.duration - 0.001f), 0);
    EXPECT_EQ(fresh.render(fresh.duration), 1);
}

// Through the frame tool, as the show plays: lit on dark at the beats that
// open its phases; the scroller's warm colours only at full quality.
TEST(PlaneScenePictures, LitOnDarkAndNoScrollerAtLowQuality)
{
    auto timeAt = [](double beats) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", 32 * 60.0 / 130 + beats * 60.0 / 130);
        return std::string(text);
    };
    // Pixels that only the scroller's orange and yellow can give.
    auto warm = [](const testsupport::Picture& picture) {
        int count = 0;
        for (size_t i = 0; i < picture.rgba.size(); i += 4)
            count += picture.rgba[i] > picture.rgba[i + 1] + 20;
        return count;
    };
    const std::string full = testsupport::freshFolder("plane-full");
    const std::string low = testsupport::freshFolder("plane-low");
    const std::vector<double> beats = {1, 8, 16, 30};
    std::string times;
    for (double b : beats)
        times += (times.empty() ? "" : ",") + timeAt(b);

    auto run = testsupport::runFrameTool("--step 0.1 --scene 1 --at " + times + " --out " + full);
    ASSERT_EQ(run.status, 0) << run.output;
    for (double b : beats) {
        SCOPED_TRACE(b);
        const auto picture = testsupport::readPngFile(full + "/" + timeAt(b) + ".png");
        ASSERT_EQ(picture.width, 640);
        int lit = 0, bright = 0;
        for (size_t i = 0; i < picture.rgba.size(); i += 4) {
            const int g = picture.rgba[i + 1];
            lit += g > 24;
            bright += g > 240 && picture.rgba[i] > 240; // a white background
        }
        EXPECT_GT(lit, 30000);
        EXPECT_LT(bright, 640 * 480 / 20);
        if (b == 1) {
            EXPECT_GT(warm(picture), 2000);
        }
    }

    run = testsupport::runFrameTool("--step 0.1 --scene 1 --low --at " + timeAt(1) + " --out " + low);
    ASSERT_EQ(run.status, 0) << run.output;
    const auto picture = testsupport::readPngFile(low + "/" + timeAt(1) + ".png");
    ASSERT_EQ(picture.width, 640);
    EXPECT_EQ(warm(picture), 0);
}

} // namespace
