// tunnel_scene_test.cpp -- the tunnel's tile path and ring places, its
// camera flight in "tunnel.3ds", when the distortion runs (white flashes,
// beat 28 on), what it does to the picture, the grab, and frames of the
// whole show at the scene's phases.
//
// Relies on the show's own archive in the build folder and a real GL context.
#include "model/Model3ds.h"
#include "model/Random.h"
#include "render/CopyScreenTexture.h"
#include "render/DsdtEffect.h"
#include "render/OffsetMap.h"
#include "registry/DemoResources.h"
#include "scenes/TunnelEffect.h"
#include "scenes/TunnelScene.h"
#include "support/FrameRun.h"
#include "support/GlContext.h"
#include "support/TestArchive.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <lib3ds/file.h>
#include <lib3ds/node.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

namespace {

float secondsAt(double beats)
{
    return float(beats * 60.0 / 130.0);
}

int litPixels(const std::vector<unsigned char>& rgba)
{
    int lit = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        lit += rgba[i] > 8 || rgba[i + 1] > 8 || rgba[i + 2] > 8;
    return lit;
}

// Each tile has three copies a quarter turn apart, so a trail with five
// cells in a row on one ring lights that whole ring: a bright band that
// swallows the chase. Frame by frame over the whole scene no ring is lit
// all round.
TEST(TunnelTiles, TheTrailNeverLightsAWholeRing)
{
    int worst = 0;
    float worstAt = 0;
    for (int frame = 0; frame * 0.02f < 32 * 60 / 130.0f; ++frame) {
        const float t = frame * 0.02f;
        TileCell cells[10];
        const int count = lissajousTiles(tileChasePhase(t), cells);
        ASSERT_EQ(count, 10) << t;
        for (int ring = 3; ring <= 8; ++ring) {
            bool lit[20] = {};
            for (const TileCell& c : cells)
                if (c.ring == ring)
                    for (int quarter = 0; quarter < 4; ++quarter)
                        lit[(c.wall + 5 * quarter) % 20] = true;
            const int walls = int(std::count(lit, lit + 20, true));
            if (walls > worst) {
                worst = walls;
                worstAt = t;
            }
        }
    }
    EXPECT_LT(worst, 20) << "a whole ring lit at " << worstAt << " s into the scene";
}

TEST(TunnelTiles, TenDistinctSuccessiveCellsAndAlwaysAnEnd)
{
    for (float p : {0.0f, 0.6f, 1.0f, 3.3f, 5.25f, 7.77f, 10.0f, -4.0f, -5.9f, 1000.0f}) {
        TileCell cells[10];
        ASSERT_EQ(lissajousTiles(p, cells), 10) << p;
        for (int n = 0; n < 10; ++n) {
            // Rings 3..8: never near the camera, where a tile fills the
            // picture, and short of the fog's end.
            EXPECT_TRUE(cells[n].ring >= 3 && cells[n].ring <= 8) << p << " " << n;
            EXPECT_TRUE(cells[n].wall >= 0 && cells[n].wall < 20) << p << " " << n;
            if (n > 0) {
                EXPECT_TRUE(cells[n].ring != cells[n - 1].ring || cells[n].wall != cells[n - 1].wall)
                    << p << " " << n;
            }
        }
    }
    // At phase 0 the path starts at cos 0 = 1 and sin 0 = 0: ring
    // 3 + (15 mod 10) = 8, wall (30 - 0) mod 20 = 10.
    TileCell cells[10];
    lissajousTiles(0, cells);
    EXPECT_EQ(cells[0].ring, 8);
    EXPECT_EQ(cells[0].wall, 10);

    // A phase where p + 0.001 no longer moves p, and phases that are not
    // numbers: the search ends with what it has instead of spinning.
    EXPECT_EQ(lissajousTiles(3e9f, cells), 1);
    EXPECT_EQ(lissajousTiles(std::numeric_limits<float>::infinity(), cells), 0);
    EXPECT_EQ(lissajousTiles(std::numeric_limits<float>::quiet_NaN(), cells), 0);
}

class TunnelTest : public testsupport::GlTest {
protected:
    static void SetUpTestSuite()
    {
        GlTest::SetUpTestSuite();
        resources = new DemoResources();
        resources->good = 1;
        scene = new TunnelScene(resources);
    }
    static void TearDownTestSuite()
    {
        delete scene;
        delete resources;
    }

    static DemoResources* resources;
    static TunnelScene* scene;
};
DemoResources* TunnelTest::resources = nullptr;
TunnelScene* TunnelTest::scene = nullptr;

// Construction takes the ribbons' 200 x 22 numbers from the shared random
// sequence and no more (the driver warm-up must not step the shared offset
// map), and leaves the GL state as it found it.
TEST_F(TunnelTest, ConstructionDrawsOnlyTheRibbonsNumbersAndKeepsTheState)
{
    RandomSequence expected = programRandom();
    for (int i = 0; i < 200 * 22; ++i)
        expected.next();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, 2, 3);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    TunnelScene fresh(resources);
    EXPECT_EQ(programRandom().next(), expected.next());

    EXPECT_FALSE(glIsEnabled(GL_FOG));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    GLfloat view[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, view);
    EXPECT_FLOAT_EQ(view[12], 1);
    EXPECT_FLOAT_EQ(view[14], 3);
    EXPECT_FLOAT_EQ(fresh.tunnelModel->farPlane, 300);
    glDisable(GL_DEPTH_TEST);
}

// Rings stay at the multiples of 20 along the flight: the first at the last
// one at or behind the camera, at the camera itself when its y is one.
TEST_F(TunnelTest, RingsKeepTheirPlacesAlongTheFlight)
{
    TunnelEffect& tube = *scene->tube;
    const struct {
        float cameraY;
        float firstRingY; // along the flight, where local z = -y
    } cases[] = {{0, 0}, {20, 20}, {40, 40}, {400, 400}, {-60, -60}, {25, 20}, {39.5f, 20},
                 {-5, 0}, {-25, -20}};
    for (const auto& c : cases) {
        tube.cameraPosition = {0, c.cameraY, 0};
        EXPECT_FLOAT_EQ(-tube.ringDepth(0), c.firstRingY) << c.cameraY;
        EXPECT_FLOAT_EQ(-tube.ringDepth(19), c.firstRingY + 380) << c.cameraY;
    }
}

// Rings deep in the fog are left out only where the black fog would have
// made them add nothing: a fog colour a hair off black keeps every ring
// drawn and must give the same picture.
TEST_F(TunnelTest, RingsLeftOutInTheFogChangeNoPixel)
{
    TunnelEffect& tube = *scene->tube;
    for (double beats : {2.0, 4.0, 4.3, 12.2}) {
        scene->render(secondsAt(beats)); // the camera, fog and blending of that frame
        std::vector<unsigned char> pictures[2];
        for (float red : {0.0f, 1e-9f}) {
            const GLfloat fog[4] = {red, 0, 0, 0};
            glFogfv(GL_FOG_COLOR, fog);
            glClear(GL_COLOR_BUFFER_BIT);
            tube.drawRings();
            pictures[red != 0] = testsupport::readPicture();
        }
        EXPECT_GT(litPixels(pictures[0]), 10000) << beats;
        int differing = 0;
        for (size_t i = 0; i < pictures[0].size(); i += 4)
            for (int c = 0; c < 3; ++c)
                differing += pictures[0][i + c] != pictures[1][i + c];
        EXPECT_EQ(differing, 0) << beats;
    }
}

// Through the scene's busiest beats (the rhythm kicks from about 0.6 to 8
// within two frames, at 45.0..45.5 s of the show) the tiles chase each other
// over the wall: frame by frame at 60 Hz the head moves by at most one ring
// along the tube and a cell and a half round it (its path and the turn
// together), the trail keeps at least eight of its ten cells, and every tile
// stays in the band of rings the camera sees on the wall.
TEST_F(TunnelTest, TilesMoveByAtMostACellAFrame)
{
    TunnelEffect& tube = *scene->tube;
    const float cell = 6.28318f / 20;
    TileCell last[10];
    float lastTurn = 0;
    for (int frame = 0; frame <= 90; ++frame) {
        const float t = 0.5f + frame / 60.0f; // 44.81..46.31 s of the show
        scene->render(t);
        TileCell cells[10];
        ASSERT_EQ(lissajousTiles(tube.chasePhase, cells), 10) << t;
        const float turn = tileTurn(scene->rhythmLevel);
        for (const TileCell& c : cells)
            ASSERT_TRUE(c.ring >= 3 && c.ring <= 8) << "a tile at ring " << c.ring << " at " << t;
        if (frame > 0) {
            EXPECT_LE(std::abs(cells[0].ring - last[0].ring), 1) << "at " << t;
            float moved = (float(cells[0].wall - last[0].wall) * cell + turn - lastTurn) / cell;
            moved = std::fmod(std::fabs(moved) + 10, 20.0f) - 10; // round the tube
            EXPECT_LE(std::fabs(moved), 1.5f) << "at " << t;
            int kept = 0;
            for (const TileCell& c : cells)
                kept += std::any_of(last, last + 10, [&](const TileCell& o) {
                    return o.ring == c.ring && o.wall == c.wall;
                });
            EXPECT_GE(kept, 8) << "at " << t;
        }
        std::copy(cells, cells + 10, last);
        lastTurn = turn;
    }
}

// The tube draws its tiles before the wall so that both wait less for the
// off-screen ribbons; under the additive blending the window's sums, and so
// its picture, are those of the rings-wall-tiles order.
TEST_F(TunnelTest, TilesBeforeTheWallGiveTheSamePicture)
{
    TunnelEffect& tube = *scene->tube;
    for (double beats : {4.0, 12.2, 16.1, 26.0}) {
        const float x = float(beats); // any level: the wall and tiles turn with it
        scene->render(secondsAt(beats)); // camera, fog, blending and the ribbons' copy
        std::vector<unsigned char> pictures[2];
        for (int order = 0; order < 2; ++order) {
            glClear(GL_COLOR_BUFFER_BIT);
            tube.drawRings();
            if (order == 0) {
                tube.drawWall(x);
                tube.drawTiles(x);
            } else {
                tube.drawTiles(x);
                tube.drawWall(x);
            }
            pictures[order] = testsupport::readPicture();
        }
        EXPECT_GT(litPixels(pictures[0]), 100000) << beats;
        int differing = 0;
        for (size_t i = 0; i < pictures[0].size(); i += 4)
            for (int c = 0; c < 3; ++c)
                differing += pictures[0][i + c] != pictures[1][i + c];
        EXPECT_EQ(differing, 0) << beats;
    }
}

// Camera01 flies inside the tube (radius 30 about the y axis) without
// touching it, its target ahead, forward (+y) as the pulse falls from its
// peak towards its floor (frames ~90 down to ~6); frames 0 and 100 show the
// same picture, 80 units (four rings) apart.
TEST_F(TunnelTest, TheCameraFliesDownTheTubeWithoutTouchingIt)
{
    Model3ds& model = *scene->tunnelModel;
    ASSERT_NE(model.file, nullptr);
    auto sample = [&](float frame, Lib3dsVector pos, Lib3dsVector target, float& roll) {
        model.evaluate(frame);
        Lib3dsNode* cam = lib3ds_file_node_by_name(model.file, "Camera01", LIB3DS_CAMERA_NODE);
        Lib3dsNode* tgt = lib3ds_file_node_by_name(model.file, "Camera01", LIB3DS_TARGET_NODE);
        ASSERT_TRUE(cam && tgt);
        for (int i = 0; i < 3; ++i) {
            pos[i] = cam->data.camera.pos[i];
            target[i] = tgt->data.target.pos[i];
        }
        roll = cam->data.camera.roll * 57.29583f; // lib3ds keeps radians
    };
    float previousY = 1e9f, widestSway = 0, widestRoll = 0;
    for (float frame = 0; frame <= 100; frame += 0.5f) {
        Lib3dsVector pos, target;
        float roll;
        sample(frame, pos, target, roll);
        EXPECT_LT(std::hypot(pos[0], pos[2]), 15) << frame;
        EXPECT_GT(target[1] - pos[1], 60) << frame;
        EXPECT_LT(std::hypot(target[0], target[2]), 15) << frame;
        EXPECT_LT(pos[1], previousY) << frame;
        EXPECT_LT(std::fabs(roll), 25) << frame;
        previousY = pos[1];
        widestSway = std::max(widestSway, float(std::hypot(pos[0], pos[2])));
        widestRoll = std::max(widestRoll, std::fabs(roll));
    }
    // It sways and rolls on the way.
    EXPECT_GT(widestSway, 6);
    EXPECT_GT(widestRoll, 10);
    Lib3dsVector first, last, firstTarget, lastTarget;
    float firstRoll, lastRoll;
    sample(0, first, firstTarget, firstRoll);
    sample(100, last, lastTarget, lastRoll);
    EXPECT_NEAR(first[1] - last[1], 80, 1e-3);
    EXPECT_NEAR(first[0], last[0], 1e-3);
    EXPECT_NEAR(first[2], last[2], 1e-3);
    EXPECT_NEAR(firstTarget[1] - lastTarget[1], 80, 1e-3);
    EXPECT_NEAR(firstRoll, lastRoll, 1e-3);
}

// Before beat 28 the distortion runs only from a frame that finds "white"
// raised until half a second after the last such frame; the first raise the
// scene sees is lowered on the next frame, later ones stay up as the rhythm
// animation keeps them. From beat 28 it runs every frame, its damping rising
// from 0 to 0.5 at the end.
TEST_F(TunnelTest, DistortionRunsAfterWhiteRaisesAndFromBeat28)
{
    const float beat28 = secondsAt(28);
    std::vector<int> framesUp; // per raise of the flag, the frames it stayed up
    float lastUp = -1;
    bool wasUp = false;
    for (const auto& window : {std::pair{7.2, 9.2}, std::pair{15.2, 17.4}, std::pair{27.7, 28.3}}) {
        for (float t = secondsAt(window.first); t < secondsAt(window.second); t += 0.02f) {
            scene->render(t);
            const bool up = *scene->white != 0;
            if (up && !wasUp)
                framesUp.push_back(0);
            if (up) {
                ++framesUp.back();
                lastUp = t;
            }
            wasUp = up;
            const float since = lastUp < 0 ? 1e9f : t - lastUp;
            if (t > beat28 || since < 0.45f) {
                EXPECT_TRUE(scene->distorted) << t;
            } else if (since > 0.55f) {
                EXPECT_FALSE(scene->distorted) << t;
            }
            if (t > beat28 && t < beat28 + 0.03f) {
                EXPECT_NEAR(scene->messDsdt->damping, 0, 0.01) << t;
            }
        }
        if (window.first < 27) {
            EXPECT_GT(lastUp, secondsAt(window.first)) << "no raise from beat " << window.first;
        }
    }
    ASSERT_EQ(framesUp.size(), 2u);
    EXPECT_EQ(framesUp[0], 1); // lowered by the scene on the next frame
    EXPECT_GT(framesUp[1], 2); // up until the animation lowers it
    EXPECT_EQ(tunnelFlash().whiteSeen, 1);
    EXPECT_FLOAT_EQ(scene->messDsdt->jitter, 1);

    scene->render(scene->duration - 0.005f);
    EXPECT_TRUE(scene->distorted);
    EXPECT_NEAR(scene->messDsdt->damping, 0.5, 0.01);
}

// At beat 30 the picture on the screen is the distortion of the frame the
// distortion copied: both lit, and most of their pixels differ.
TEST_F(TunnelTest, AtBeat30ThePictureIsTheDistortedFrame)
{
    for (double beats = 29.5; beats < 30; beats += 0.05)
        scene->render(secondsAt(beats));
    scene->render(secondsAt(30));
    ASSERT_TRUE(scene->distorted);
    const auto shown = testsupport::readPicture();

    CopyScreenTexture& copied = *scene->simpleDsdt->screenCopy;
    std::vector<unsigned char> frame(640 * 480 * 4);
    copied.bind();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(copied.target, 0, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    // The copy's rows run bottom up; the picture's top down.
    std::vector<unsigned char> undistorted(frame.size());
    for (int y = 0; y < 480; ++y)
        std::copy_n(&frame[(479 - y) * 640 * 4], 640 * 4, &undistorted[y * 640 * 4]);

    EXPECT_GT(litPixels(undistorted), 100000);
    EXPECT_GT(litPixels(shown), 20000);
    int differing = 0;
    for (size_t i = 0; i < shown.size(); i += 4)
        differing += std::abs(shown[i + 1] - undistorted[i + 1]) > 24 ||
                     std::abs(shown[i] - undistorted[i]) > 24;
    EXPECT_GT(differing, 640 * 480 / 4);
}

// The plane scene leaves its outline polygon mode on; the wall stays filled
// with the ribbons' picture all the same.
TEST_F(TunnelTest, AnOutlinePolygonModeLeftBeforeDoesNotHollowTheWall)
{
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    for (double beats = 3.5; beats <= 4; beats += 0.05)
        scene->render(secondsAt(beats));
    const auto shown = testsupport::readPicture();
    int green = 0;
    for (size_t i = 0; i < shown.size(); i += 4)
        green += shown[i + 1] > shown[i] + 24 && shown[i + 1] > shown[i + 2] + 24;
    EXPECT_GT(green, 50000);
}

TEST_F(TunnelTest, GrabsCapture3After5SecondsAndFinishesAt32Beats)
{
    EXPECT_EQ(scene->grabTexture, resources->get("Capture3"));
    EXPECT_NEAR(scene->duration, secondsAt(32), 1e-4);
    EXPECT_FLOAT_EQ(scene->tunnelModel->farPlane, 300); // not yet raised
    EXPECT_EQ(scene->render(4.99f), 0);
    EXPECT_FALSE(scene->grabbed);
    EXPECT_FLOAT_EQ(scene->tunnelModel->farPlane, 1000);
    EXPECT_EQ(scene->render(5.01f), 0);
    ASSERT_TRUE(scene->grabbed);

    const auto shown = testsupport::readPicture();
    std::vector<unsigned char> grabbed(640 * 480 * 4);
    scene->grabTexture->bind();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(scene->grabTexture->target, 0, GL_RGBA, GL_UNSIGNED_BYTE, grabbed.data());
    int differing = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            for (int c = 0; c < 3; ++c)
                differing += shown[(y * 640 + x) * 4 + c] != grabbed[((479 - y) * 640 + x) * 4 + c];
    EXPECT_GT(litPixels(shown), 100000);
    EXPECT_EQ(differing, 0);

    EXPECT_EQ(scene->render(scene->duration - 0.001f), 0);
    EXPECT_EQ(scene->render(scene->duration), 1);
}

// Without its camera file (and without rhythm animations) the scene still
// plays its frames, distortion included, and says what is missing.
TEST_F(TunnelTest, WithoutItsDataItSaysSoAndStillPlays)
{
    testsupport::TestArchive archive({testsupport::member("other.txt", std::string("x"))});
    DemoResources empty(archive.path(), archive.directory());
    testing::internal::CaptureStdout();
    TunnelScene bare(&empty);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("file tunnel.3ds not properly loaded"), std::string::npos) << said;
    for (double beats : {2.0, 12.0, 29.0, 32.0})
        bare.render(secondsAt(beats));
    EXPECT_TRUE(bare.distorted);
    EXPECT_TRUE(bare.grabbed);
}

// The show from the tunnel on: the flight before, during and after the
// flash of beat 15.5, and the last calm stretch before the distortion.
TEST(TunnelFrames, LitAtBeats4_16And26)
{
    const std::string out = testsupport::freshFolder("tunnel");
    const double start = 3 * 32 * 60.0 / 130.0;
    std::string at;
    std::vector<std::string> names;
    for (double beats : {4.0, 16.0, 26.0}) {
        char time[32];
        std::snprintf(time, sizeof time, "%.3f", start + beats * 60.0 / 130.0);
        at += (at.empty() ? "" : ",") + std::string(time);
        names.push_back(out + "/" + time + ".png");
    }
    const auto run = testsupport::runFrameTool("--step 0.1 --scene 3 --at " + at + " --out " + out);
    ASSERT_EQ(run.status, 0) << run.output;
    for (size_t n = 0; n < names.size(); ++n) {
        const auto picture = testsupport::readPngFile(names[n]);
        ASSERT_EQ(picture.width, 640) << names[n];
        EXPECT_GT(litPixels(picture.rgba), 20000) << names[n];
        if (n == 1)
            continue; // beat 16 lies in a white flash: distorted
        // White rings and struts, and the green ribbons on the wall.
        int white = 0, green = 0;
        for (size_t i = 0; i < picture.rgba.size(); i += 4) {
            const int r = picture.rgba[i], g = picture.rgba[i + 1], b = picture.rgba[i + 2];
            white += r > 150 && g > 150 && b > 150;
            green += g > r + 24 && g > b + 24;
        }
        EXPECT_GT(white, 5000) << names[n];
        EXPECT_GT(green, 20000) << names[n];
    }
}

} // namespace
