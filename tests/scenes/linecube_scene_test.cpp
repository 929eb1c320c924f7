// linecube_scene_test.cpp -- the line-cube scene's grid cells and the trail
// lit on them, its camera passes and their weights, the camera mix of its
// data, the ribbons as each camera sees them, and what its phases put on the
// screen.
//
// Relies on the show's own archive in the build folder and a real GL context.
#include "model/Model3ds.h"
#include "registry/DemoResources.h"
#include "scenes/LineCubeScene.h"
#include "scenes/SplineRibbons.h"
#include "support/FrameRun.h"
#include "support/GlContext.h"
#include "swf/swfScript.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

float secondsAt(double beats)
{
    return float(beats * 60.0 / 130.0);
}

// The matrices a pass draws with: its camera applied as the scene applies it.
struct PassView {
    GLdouble modelView[16], projection[16];
    GLint viewport[4] = {0, 0, 640, 480};
};

PassView passView(LineCubeScene& scene, int pass)
{
    const char* camera = scene.passCameras[pass];
    if (std::string(camera) == "Camera05")
        scene.model->applyCameraWithUp(camera, 640, 480);
    else
        scene.model->applyCamera(camera, 640, 480);
    PassView view;
    glGetDoublev(GL_MODELVIEW_MATRIX, view.modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, view.projection);
    return view;
}

class LineCubeSceneTest : public testsupport::GlTest {
protected:
    static void SetUpTestSuite()
    {
        GlTest::SetUpTestSuite();
        resources = new DemoResources();
        testing::internal::CaptureStdout();
        scene = new LineCubeScene(resources);
        testing::internal::GetCapturedStdout();
    }
    static void TearDownTestSuite()
    {
        delete scene;
        delete resources;
    }

    static DemoResources* resources;
    static LineCubeScene* scene;
};
DemoResources* LineCubeSceneTest::resources = nullptr;
LineCubeScene* LineCubeSceneTest::scene = nullptr;

TEST_F(LineCubeSceneTest, CellsCoverTheirRingAndSpokeAndWrapAround)
{
    // The grid seen head-on: 8 pixels a unit, centred in the picture.
    glMatrixMode(GL_PROJECTION);
    glOrtho(-40, 40, -30, 30, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);

    const float sector = 6.28318f / 19;
    struct Probe {
        float radius, angle;
        bool lit;
    };
    const struct {
        int ring, spoke;
        std::vector<Probe> probes;
        const char* what;
    } cases[] = {
        {9, 18,
         {{7, 18.5f * sector, true}, {17, 18.5f * sector, true}, {28, 18.5f * sector, true},
          {17, 18.1f * sector, true}, {17, 18.9f * sector, true},
          {3, 18.5f * sector, false}, {33, 18.5f * sector, false}, {17, 17.5f * sector, false},
          {17, 0.5f * sector, false}},
         "the last ring reaches back to radius 5, the last spoke to the full turn"},
        {0, 0,
         {{6.4f, 0.5f * sector, true}, {4, 0.5f * sector, false}, {9.5f, 0.5f * sector, false},
          {6.4f, 1.5f * sector, false}, {6.4f, 18.5f * sector, false}},
         "the first cell: radius 5 to 7.78, angle 0 to one sector"},
        {10, 19, {{6.4f, 0.5f * sector, true}, {9.5f, 0.5f * sector, false}}, "ring 10 and spoke 19 wrap to 0"},
        {4, -1, {{17.5f, 18.5f * sector, true}, {17.5f, 0.5f * sector, false}}, "spoke -1 is the last spoke"},
    };
    for (const auto& c : cases) {
        glClear(GL_COLOR_BUFFER_BIT);
        scene->drawCell(c.ring, c.spoke);
        const auto picture = testsupport::readPicture();
        for (const Probe& p : c.probes) {
            const int x = int(std::lround(320 + 8 * p.radius * std::cos(p.angle)));
            const int y = int(std::lround(240 - 8 * p.radius * std::sin(p.angle)));
            EXPECT_EQ(testsupport::pixelAt(picture, x, y).r > 128, p.lit)
                << c.what << ": cell (" << c.ring << ", " << c.spoke << ") at radius " << p.radius
                << ", angle " << p.angle;
        }
    }
}

TEST_F(LineCubeSceneTest, CamerasWithWeightZeroAreSkippedAndCamera05TakesTheLastFourBeats)
{
    const struct {
        float beat;
        float weights[4];
        std::vector<std::string> cameras;
        std::vector<float> passWeights;
    } cases[] = {
        {10, {0, 0.5f, 0, 1.2f}, {"Camera02", "Camera04"}, {0.5f, 1.2f}},
        {2, {1, 1, 1, 1}, {"Camera01", "Camera02", "Camera03", "Camera04"}, {1, 1, 1, 1}},
        {27.99f, {0.3f, 0, 0, 0}, {"Camera01"}, {0.3f}},
        {5, {0, 0, 0, 0}, {}, {}},
        {28, {0.3f, 0.4f, 0.5f, 0.6f}, {"Camera05"}, {1}},
        {31.9f, {0, 0, 0, 0}, {"Camera05"}, {1}},
    };
    for (const auto& c : cases) {
        for (int k = 0; k < 4; ++k)
            scene->layerColours[k][3] = c.weights[k];
        scene->beat = c.beat;
        scene->pulse = 0.3f;
        scene->drawCameraPasses(secondsAt(c.beat), 2.4f);
        ASSERT_EQ(scene->passCount, int(c.cameras.size())) << "beat " << c.beat;
        for (int i = 0; i < scene->passCount; ++i) {
            EXPECT_EQ(scene->passCameras[i], c.cameras[i]) << "beat " << c.beat;
            EXPECT_FLOAT_EQ(scene->passWeights[i], c.passWeights[i]) << "beat " << c.beat;
        }
        if (!c.cameras.empty()) {
            // The ribbons keep the last pass's weight for the next head-on pass.
            EXPECT_FLOAT_EQ(scene->ribbons->alpha, c.passWeights.back()) << "beat " << c.beat;
            EXPECT_FLOAT_EQ(scene->cubeWeight, c.passWeights.back()) << "beat " << c.beat;
        }
    }
}

TEST_F(LineCubeSceneTest, GrabsCapture2OnceAfterOneSecondAndEndsAfter32Beats)
{
    testing::internal::CaptureStdout();
    LineCubeScene fresh(resources);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(fresh.grabTexture, resources->get("Capture2"));
    EXPECT_NEAR(fresh.duration, secondsAt(32), 1e-4);
    EXPECT_EQ(fresh.render(0.99f), 0);
    EXPECT_EQ(fresh.render(1.0f), 0);
    EXPECT_FALSE(fresh.grabbed);
    EXPECT_EQ(fresh.render(1.02f), 0);
    EXPECT_TRUE(fresh.grabbed);
    EXPECT_EQ(fresh.render(fresh.duration - 0.001f), 0);
    EXPECT_EQ(fresh.render(fresh.duration), 1);
}

// Whatever the pulse, some camera is drawn: "linecube.swf" has no frame
// position in 0..8 where all four weights are 0, and it cuts between them.
TEST_F(LineCubeSceneTest, TheCameraMixNeverGoesBlack)
{
    ASSERT_NE(scene->animation, nullptr);
    int cameraChanges = 0, strongest = -1;
    for (double position = 0; position <= 8.0001; position += 0.05) {
        scene->animation->update(position);
        float sum = 0, best = 0;
        int bestCamera = -1;
        for (int k = 0; k < 4; ++k) {
            sum += scene->layerColours[k][3];
            if (scene->layerColours[k][3] > best) {
                best = scene->layerColours[k][3];
                bestCamera = k;
            }
        }
        EXPECT_GT(sum, 0.5f) << "frame position " << position;
        cameraChanges += bestCamera != strongest;
        strongest = bestCamera;
    }
    EXPECT_GE(cameraChanges, 4) << "every camera leads somewhere on the way up";
}

TEST_F(LineCubeSceneTest, TheRoseCurveStartsAtTheCentreAndFillsAtMost300Cells)
{
    EXPECT_EQ(scene->rosePoints[0].x, 0.0f);
    EXPECT_EQ(scene->rosePoints[0].y, 0.0f);
    EXPECT_GT(scene->rosePointCount, 100);
    EXPECT_LE(scene->rosePointCount, LineCubeScene::maxRosePoints);
    int ring = -1, spoke = -1;
    LineCubeScene::cellOf(0, 0, ring, spoke);
    EXPECT_EQ(ring, 0);
    EXPECT_EQ(spoke, 0);
    // Every point of the plane's unit square lands in a cell the grid has
    // once wrapped, the point on the negative x axis included.
    for (float x : {-1.0f, -0.5f, 0.0f, 0.7f, 1.0f})
        for (float y : {-1.0f, -1e-7f, 0.0f, 1e-7f, 0.3f, 1.0f}) {
            LineCubeScene::cellOf(x, y, ring, spoke);
            EXPECT_GE(ring, 0);
            EXPECT_LE(ring, LineCubeScene::ringCount);
            EXPECT_GE(spoke, 0);
            EXPECT_LE(spoke, LineCubeScene::spokeCount - 1);
        }
}

// The trail's cells are each filled once, with the brightest alpha the trail
// gives them: the stored rose steps through cells half as deep as the grid's,
// so consecutive points (and the turned copies) often fall into one cell, and
// filling it twice would saturate it to white.
TEST_F(LineCubeSceneTest, TheTrailFillsEachOfItsCellsOnceAtItsBrightest)
{
    for (float pulse = 0; pulse <= 1.0001f; pulse += 0.01f) {
        scene->pulse = pulse;
        LineCubeScene::LitCell cells[80];
        const int count = scene->litCells(cells);
        ASSERT_LE(count, 80);
        EXPECT_GE(count, 24) << "pulse " << pulse << ": the four-fold trail";
        // Every cell the trail's points and copies reach, with its brightest alpha.
        const int first = int(int(4 * pulse * float(scene->rosePointCount)) * 0.07957753876221914);
        std::vector<LineCubeScene::LitCell> expected;
        for (int i = 0; i < 20; ++i) {
            const Vec3& p = scene->rosePoints[(first + i) % scene->rosePointCount];
            const float points[4][2] = {{p.x, p.y}, {-p.x, -p.y}, {-p.y, p.x}, {p.y, -p.x}};
            for (const auto& q : points) {
                int ring, spoke;
                LineCubeScene::cellOf(q[0], q[1], ring, spoke);
                ring %= LineCubeScene::ringCount;
                spoke %= LineCubeScene::spokeCount - 1;
                const float alpha = 0.75f * float(i) / 19;
                bool known = false;
                for (auto& e : expected)
                    if (e.ring == ring && e.spoke == spoke) {
                        e.alpha = std::max(e.alpha, alpha);
                        known = true;
                    }
                if (!known)
                    expected.push_back({ring, spoke, alpha});
            }
        }
        ASSERT_EQ(count, int(expected.size())) << "pulse " << pulse;
        for (const auto& e : expected) {
            int found = 0;
            for (int i = 0; i < count; ++i)
                if (cells[i].ring == e.ring && cells[i].spoke == e.spoke) {
                    ++found;
                    EXPECT_NEAR(cells[i].alpha, e.alpha, 1e-5f) << "pulse " << pulse;
                }
            EXPECT_EQ(found, 1) << "pulse " << pulse << ": cell (" << e.ring << ", " << e.spoke << ")";
        }
    }
}

// Seen through each camera of a frame, the ribbons' strokes spread over a
// good part of their cube in both directions on the picture (not a thin
// column) and lie over the disc, in front of it.
TEST_F(LineCubeSceneTest, TheRibbonsSpreadThroughTheirCubeInFrontOfTheDisc)
{
    testing::internal::CaptureStdout();
    LineCubeScene scene(resources);
    testing::internal::GetCapturedStdout();
    scene.start = float(64 * 60.0 / 130);

    int views = 0, spread = 0;
    for (double beat = 0.3; beat < 32; beat += 0.77) {
        scene.render(secondsAt(beat));
        for (int pass = 0; pass < scene.passCount; ++pass) {
            const PassView view = passView(scene, pass);
            const GLdouble* modelView = view.modelView;
            const GLdouble* projection = view.projection;
            const GLint* viewport = view.viewport;

            double sx = 0, sy = 0, sxx = 0, syy = 0;
            int n = 0;
            Vec3 samples[SplineRibbons::sampleCount];
            for (int i = 0; i < SplineRibbons::curveCount; ++i) {
                scene.ribbons->strokeAt(i, scene.ribbonX, samples);
                for (const Vec3& p : samples) {
                    GLdouble x, y, z;
                    gluProject(p.x, p.y, p.z, modelView, projection, viewport, &x, &y, &z);
                    sx += x, sy += y, sxx += x * x, syy += y * y, ++n;
                }
            }
            const double mx = sx / n, my = sy / n;
            const double dx = std::sqrt(std::max(0.0, sxx / n - mx * mx));
            const double dy = std::sqrt(std::max(0.0, syy / n - my * my));
            // The disc's rim, 20 below the ribbons: the ribbons' middle
            // must fall inside it.
            double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
            for (int k = 0; k < 64; ++k) {
                GLdouble x, y, z;
                const double a = k * 6.28318 / 64;
                gluProject(30 * std::cos(a), 30 * std::sin(a), -20, modelView, projection, viewport, &x, &y, &z);
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
            // The cube's own spread on the picture, from its corners.
            double cx = 0, cy = 0, cxx = 0, cyy = 0;
            for (int k = 0; k < 8; ++k) {
                const Vec3 c = scene.ribbons->cubeCorner(k);
                GLdouble x, y, z;
                gluProject(c.x, c.y, c.z, modelView, projection, viewport, &x, &y, &z);
                cx += x, cy += y, cxx += x * x, cyy += y * y;
            }
            const double cubeDx = std::sqrt(std::max(0.0, cxx / 8 - cx * cx / 64));
            const double cubeDy = std::sqrt(std::max(0.0, cyy / 8 - cy * cy / 64));
            ++views;
            spread += dx > 0.22 * cubeDx && dy > 0.22 * cubeDy;
            EXPECT_TRUE(mx > minX && mx < maxX && my > minY && my < maxY)
                << "beat " << beat << ", " << scene.passCameras[pass] << ": the ribbons' middle (" << mx << ", " << my
                << ") is off the disc";
        }
    }
    // Only while the pulse falls back through the levels that squeeze the
    // strokes to the middle are they narrow.
    EXPECT_GE(spread, views * 2 / 3) << "most views show the ribbons spread in x and y";
}

// The turning cube the ribbons swirl in is seen: through every camera of a
// frame that weighs at least half, its twelve edges are glowing lines,
// brighter than the picture a few pixels to either side, and the cameras
// keep the whole cube on the picture in most views.
TEST_F(LineCubeSceneTest, TheTurningCubeShowsItsEdgesAndStaysInThePicture)
{
    testing::internal::CaptureStdout();
    LineCubeScene scene(resources);
    testing::internal::GetCapturedStdout();
    scene.start = float(64 * 60.0 / 130);

    auto brightness = [](const std::vector<unsigned char>& picture, int x, int y) {
        const testsupport::Rgba p = testsupport::pixelAt(picture, x, y);
        return std::max({int(p.r), int(p.g), int(p.b)});
    };
    int views = 0, whole = 0, edgeSamples = 0, edgeLit = 0;
    // Beats without an overlay picture over the cube.
    for (double beat : {0.6, 1.7, 2.9, 3.6, 17.2, 18.4, 19.5, 28.6, 30.1, 31.4}) {
        scene.render(secondsAt(beat));
        const auto picture = testsupport::readPicture();
        for (int pass = 0; pass < scene.passCount; ++pass) {
            const PassView view = passView(scene, pass);
            const GLdouble* modelView = view.modelView;
            const GLdouble* projection = view.projection;
            const GLint* viewport = view.viewport;
            double sx[8], sy[8];
            bool inside = true;
            for (int k = 0; k < 8; ++k) {
                const Vec3 c = scene.ribbons->cubeCorner(k);
                GLdouble x, y, z;
                gluProject(c.x, c.y, c.z, modelView, projection, viewport, &x, &y, &z);
                sx[k] = x, sy[k] = 479 - y; // the picture's rows run top down
                inside = inside && x >= 0 && x < 640 && y >= 0 && y < 480 && z > 0 && z < 1;
            }
            ++views;
            whole += inside;
            if (scene.passWeights[pass] < 0.5f)
                continue;
            for (int k = 0; k < 8; ++k)
                for (int bit = 1; bit < 8; bit <<= 1) {
                    if (k & bit)
                        continue;
                    const int e = k | bit;
                    const double dx = sx[e] - sx[k], dy = sy[e] - sy[k];
                    const double length = std::hypot(dx, dy);
                    if (length < 40)
                        continue; // an edge seen end on
                    const double nx = -dy / length, ny = dx / length;
                    for (double f = 0.2; f <= 0.81; f += 0.05) {
                        const double x = sx[k] + f * dx, y = sy[k] + f * dy;
                        if (x < 10 || x >= 630 || y < 10 || y >= 470)
                            continue;
                        int on = 0;
                        for (int d = -1; d <= 1; ++d)
                            on = std::max(on, brightness(picture, int(x + d * nx), int(y + d * ny)));
                        const int beside = (brightness(picture, int(x + 7 * nx), int(y + 7 * ny)) +
                                            brightness(picture, int(x - 7 * nx), int(y - 7 * ny))) / 2;
                        ++edgeSamples;
                        edgeLit += on > beside + 40;
                    }
                }
        }
    }
    ASSERT_GT(edgeSamples, 200);
    EXPECT_GT(edgeLit, edgeSamples * 3 / 4) << edgeLit << " of " << edgeSamples << " points on the edges lit";
    EXPECT_GT(whole, views * 2 / 3) << whole << " of " << views << " views show the whole cube";
}

// One frame of each phase, as the show draws it: the ribbons' green and the
// white grid lit on a mostly dark picture.
TEST(LineCubeFrames, EachPhaseShowsLitLinesOnADarkPicture)
{
    const double start = 64 * 60.0 / 130; // the scene's place on the timeline
    const double beats[] = {2, 10, 24, 30};
    std::string at;
    for (double b : beats) {
        char time[32];
        std::snprintf(time, sizeof time, "%s%.3f", at.empty() ? "" : ",", start + b * 60 / 130);
        at += time;
    }
    const std::string folder = testsupport::freshFolder("linecube");
    const auto run = testsupport::runFrameTool("--scene 2 --step 0.5 --at " + at + " --out " + folder);
    ASSERT_EQ(run.status, 0) << run.output;

    for (double b : beats) {
        char name[32];
        std::snprintf(name, sizeof name, "/%.3f.png", start + b * 60 / 130);
        const auto picture = testsupport::readPngFile(folder + name);
        ASSERT_EQ(picture.width, 640) << name;
        int dark = 0, lit = 0, green = 0;
        for (size_t i = 0; i < picture.rgba.size(); i += 4) {
            const int r = picture.rgba[i], g = picture.rgba[i + 1], bl = picture.rgba[i + 2];
            dark += r < 24 && g < 24 && bl < 24;
            lit += r > 96 || g > 96 || bl > 96;
            green += g > r + 48 && g > bl + 48;
        }
        const int pixels = picture.width * picture.height;
        EXPECT_GT(dark, pixels / 3) << "beat " << b;
        EXPECT_GT(lit, pixels / 20) << "beat " << b;
        EXPECT_GT(green, 5000) << "beat " << b << ": the ribbons";
    }
}

} // namespace
