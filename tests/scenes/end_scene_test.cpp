// end_scene_test.cpp -- the end scene's effective clock, the screen commands
// of its second movement, a cut leaving the old screen behind, a screen
// showing a grab made by an earlier scene, and its frames and the show's end
// through the frame tool.
//
// Relies on the show's own archive in the build folder and a real GL context.
#include "model/Model3ds.h"
#include "render/CopyScreenTexture.h"
#include "registry/DemoResources.h"
#include "scenes/EndScene.h"
#include "scenes/EndScreens.h"
#include "scenes/IntroScene.h"
#include "scenes/TentacleEffect.h"
#include "support/FrameRun.h"
#include "support/GlContext.h"
#include "support/TestArchive.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

float secondsAt(double beats)
{
    return float(beats * 60.0 / 130.0);
}

TEST(EndClock, RunsAheadFromBeat108)
{
    const struct {
        double real, effective;
    } cases[] = {{0, 0}, {31.9, 31.9}, {107.99, 107.99}, {108, 108}, {112, 113},
                 {116, 120}, {123, 137.0625}, {123.3, 137.93}, {124, 140}};
    for (const auto& c : cases)
        EXPECT_NEAR(double(effectiveBeat(c.real)), c.effective, 1e-3) << c.real;
}

TEST(EndScreenCommands, CutsRepeatsAndCaptureNumbers)
{
    EndScreenState& s = endScreens();
    // Before any command: "Camera0", no cut, no previous name.
    EXPECT_EQ(s.screenCamera, "Camera0");
    EXPECT_EQ(s.previousScreenCamera, "");
    EXPECT_EQ(s.cutBlend, 0);

    EXPECT_EQ(setCameraCommand(nullptr, {"setCamera", "inside"}), 0);
    EXPECT_EQ(s.previousScreenCamera, "Camera0");
    EXPECT_EQ(s.screenCamera, "inside");
    EXPECT_EQ(s.cutBlend, 2);

    // The same name again: both screens show it and the cut restarts.
    s.cutBlend = 0.5f;
    setCameraCommand(nullptr, {"setCamera", "inside"});
    EXPECT_EQ(s.previousScreenCamera, "inside");
    EXPECT_EQ(s.cutBlend, 2);

    // A command without a name changes nothing.
    s.cutBlend = 1;
    testing::internal::CaptureStdout();
    setCameraCommand(nullptr, {"setCamera"});
    EXPECT_NE(testing::internal::GetCapturedStdout().find("setCamera"), std::string::npos);
    EXPECT_EQ(s.screenCamera, "inside");
    EXPECT_EQ(s.cutBlend, 1);

    const struct {
        const char* name;
        int index;
    } names[] = {{"cap 0", 0}, {"cap 7", 7}, {"CAP3", 3}, {"Cap 8", 8}, {"cap 9", 8},
                 {"cap -1", 8}, {"cap 1000", 8}, {"capx", 0}, {"Camera0", -1},
                 {"circle", -1}, {"ca", -1}, {"", -1}};
    for (const auto& n : names)
        EXPECT_EQ(captureIndex(n.name), n.index) << n.name;
}

TEST(EndScreenCommands, AffineInverseUndoesTheMatrix)
{
    Mat4 m = matIdentity();
    matTranslate(m, 3, -4, 5);
    matPostRotateX(m, 0.7f);
    matPostRotateY(m, -1.3f);
    const Mat4 product = matMultiply(affineInverse(m), m);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(product.m[k], (k % 5 == 0) ? 1 : 0, 1e-5) << k;
}

class EndSceneTest : public testsupport::GlTest {
protected:
    static void SetUpTestSuite()
    {
        GlTest::SetUpTestSuite();
        resources = new DemoResources();
        testing::internal::CaptureStdout();
        intro = new IntroScene(resources);
        scene = new EndScene(resources);
        testing::internal::GetCapturedStdout();
    }
    static void TearDownTestSuite()
    {
        delete scene;
        delete intro;
        delete resources;
    }

    // Lit pixels inside the rectangle [x0, x1) × [y0, y1) (y from the top).
    static int litPixels(int x0, int y0, int x1, int y1)
    {
        const auto picture = testsupport::readPicture();
        int lit = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const unsigned char* p = &picture[(y * 640 + x) * 4];
                lit += p[0] > 8 || p[1] > 8 || p[2] > 8;
            }
        return lit;
    }

    static DemoResources* resources;
    static IntroScene* intro;
    static EndScene* scene;
};
DemoResources* EndSceneTest::resources = nullptr;
IntroScene* EndSceneTest::intro = nullptr;
EndScene* EndSceneTest::scene = nullptr;

TEST_F(EndSceneTest, BuiltWithItsDataAndFinishesAtItsDuration)
{
    EXPECT_NEAR(scene->duration, secondsAt(132), 1e-4);
    EXPECT_EQ(scene->grabTexture, resources->get("Capture7"));
    EXPECT_NEAR(scene->grabTime, secondsAt(3), 1e-4);
    EXPECT_NE(scene->endAnim, nullptr);
    EXPECT_NE(scene->tentacleAnim, nullptr);
    ASSERT_NE(scene->stage2->file, nullptr);
    ASSERT_NE(scene->stage1->file, nullptr);
    for (int i = 0; i < 8; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Capture%d", i);
        EXPECT_EQ(scene->captureTextures[i], static_cast<CopyScreenTexture*>(resources->get(name))->name);
    }
    // The closing image is a 640x480 rectangle texture.
    GLint width = 0, height = 0;
    glBindTexture(GL_TEXTURE_RECTANGLE_NV, scene->captureTextures[8]);
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE_NV, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE_NV, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);

    // Past effective beat 138 the picture is black; finished only at the duration.
    EXPECT_EQ(scene->render(secondsAt(125)), 0);
    EXPECT_EQ(litPixels(0, 0, 640, 480), 0);
    EXPECT_EQ(scene->render(scene->duration - 0.001f), 0);
    EXPECT_EQ(scene->render(scene->duration), 1);
}

// "tentacle.swf" cuts to "cap 0" at beat 8 of the second movement: the old
// screen stays where the camera was, the new one waits where the camera
// will be two beats later.
TEST_F(EndSceneTest, ACutLeavesTheOldScreenWhereTheCameraWas)
{
    EndScreenState& s = endScreens();
    const double start = 32; // effective beat of the second movement's start
    scene->render(secondsAt(start + 8.5));
    EXPECT_EQ(s.screenCamera, "cap 0");
    EXPECT_EQ(s.previousScreenCamera, "circle");
    EXPECT_NEAR(s.cutBlend, 2 - 8.5, 1e-3); // counted down from the movement's first frame

    // Where the screens are: the old one at the camera of beat 8.5, the new
    // one at the camera of beat 10.5.
    auto cameraAt = [&](double beat) {
        scene->stage2->evaluate(float(scene->secondsForBeats(float(beat))) * 10);
        return scene->stage2->cameraPosition("Camera01");
    };
    auto origin = [](const Mat4& m) { return vecSet(m.m[12], m.m[13], m.m[14]); };
    const Vec3 oldEye = cameraAt(8.5), newEye = cameraAt(10.5);
    EXPECT_NEAR(std::sqrt(vecDot(vecSub(origin(s.oldScreenMatrix), oldEye), vecSub(origin(s.oldScreenMatrix), oldEye))),
                0, 1e-3);
    EXPECT_NEAR(std::sqrt(vecDot(vecSub(origin(s.newScreenMatrix), newEye), vecSub(origin(s.newScreenMatrix), newEye))),
                0, 1e-3);
    EXPECT_GT(std::sqrt(vecDot(vecSub(newEye, oldEye), vecSub(newEye, oldEye))), 2.0f)
        << "the camera drifts away from the old screen";
}

TEST_F(EndSceneTest, AScreenShowsTheGrabOfAnEarlierScene)
{
    // The intro grabs its picture into "Capture0" after its beat 21.25.
    intro->render(secondsAt(21.5));
    ASSERT_TRUE(intro->grabbed);
    EndScreenState& s = endScreens();
    // The first frame starts the cut to "cap 0" at beat 8; a frame at 10.2
    // ends it; at 10.6 the one screen shows the grab.
    const double start = 32;
    for (double beat : {8.1, 9.0, 10.2, 10.6}) {
        glClear(GL_COLOR_BUFFER_BIT);
        scene->render(secondsAt(start + beat));
    }
    ASSERT_EQ(s.screenCamera, "cap 0");
    ASSERT_EQ(s.cutBlend, 0);
    const int withGrab = litPixels(60, 50, 580, 430);
    // The same screen over an empty grab keeps only its frame.
    scene->captureTextures[0] = scene->captureTextures[6];
    scene->render(secondsAt(start + 10.7));
    const int withoutGrab = litPixels(60, 50, 580, 430);
    EXPECT_GT(withGrab, 2000);
    EXPECT_LT(withoutGrab, 100);
}

// Without its models, animations, program and picture the scene still plays
// both movements and the black end: it says what is missing, raises no GL
// error and finishes at its duration.
TEST_F(EndSceneTest, WithoutItsDataItStillPlaysToTheEnd)
{
    testsupport::TestArchive archive({testsupport::member("other.txt", std::string("x"))});
    DemoResources empty(archive.path(), archive.directory());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EndScene bare(&empty);
    const std::string said = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("tentacle"), std::string::npos) << said;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "construction";
    for (double beats : {2.0, 4.1, 31.5, 40.0, 110.0, 116.0, 123.5, 131.0}) {
        EXPECT_EQ(bare.render(secondsAt(beats)), 0) << beats;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << beats;
    }
    EXPECT_EQ(bare.render(bare.duration), 1);
}

// Frames at effective beats 4, 20, 40, 70, 100 and 130 (real 4, 20, 40, 70,
// 100 and 120.4) and the show's end, on a coarse step.
TEST(EndSceneFrames, LitAtEveryPhaseAndTheShowEndsOnTime)
{
    const std::string out = testsupport::freshFolder("end_scene_frames");
    const double start = 320 * 60.0 / 130; // the end scene's place on the timeline
    const double beats[] = {4, 20, 40, 70, 100, 120.4};
    std::string at;
    for (double b : beats) {
        char t[32];
        std::snprintf(t, sizeof t, "%s%.3f", at.empty() ? "" : ",", start + b * 60 / 130);
        at += t;
    }
    const auto run = testsupport::runFrameTool("--scene 7 --step 0.25 --until 210 --at " + at +
                                               " --out " + out);
    ASSERT_EQ(run.status, 0) << run.output;
    const size_t ended = run.output.find("show ended at ");
    ASSERT_NE(ended, std::string::npos) << run.output;
    const double endTime = std::atof(run.output.c_str() + ended + 14);
    EXPECT_GE(endTime, 452 * 60.0 / 130 - 1e-3);
    EXPECT_LT(endTime, 452 * 60.0 / 130 + 0.3);
    for (double b : beats) {
        char name[64];
        std::snprintf(name, sizeof name, "%s/%.3f.png", out.c_str(), start + b * 60 / 130);
        const auto picture = testsupport::readPngFile(name);
        ASSERT_EQ(picture.width, 640) << name;
        int lit = 0;
        for (size_t i = 0; i < picture.rgba.size(); i += 4)
            lit += picture.rgba[i] > 8 || picture.rgba[i + 1] > 8 || picture.rgba[i + 2] > 8;
        EXPECT_GT(lit, 1500) << "effective beat " << b;
    }
}

// The first movement shows the creature lit by the jumping spot: sixteen
// moments, one every two beats, half-way between two camera cuts. The
// creature is the only green thing there (the logos are white), so a pixel
// whose green exceeds its red by more than 20 levels belongs to it; a lit
// line is one brighter than 160. Most moments must show the creature over
// at least 5 % of the picture and lit lines on it. The few that do not are
// the beats the one-beat distortion scatters the picture.
TEST(EndSceneFrames, TheFirstMovementShowsTheLitCreature)
{
    const std::string out = testsupport::freshFolder("end_scene_first_movement");
    const double start = 320 * 60.0 / 130;
    std::string at;
    std::vector<std::string> names;
    for (int k = 0; k < 16; ++k) {
        char t[32];
        std::snprintf(t, sizeof t, "%.3f", start + (0.5 + 2 * k) * 60 / 130);
        at += (at.empty() ? "" : ",") + std::string(t);
        names.push_back(out + "/" + t + ".png");
    }
    const auto run = testsupport::runFrameTool("--scene 7 --step 0.25 --at " + at + " --out " + out);
    ASSERT_EQ(run.status, 0) << run.output;

    int shown = 0, lit = 0;
    std::string counts;
    for (const std::string& name : names) {
        const auto picture = testsupport::readPngFile(name);
        ASSERT_EQ(picture.width, 640) << name;
        int creature = 0, bright = 0;
        for (size_t i = 0; i < picture.rgba.size(); i += 4) {
            const int r = picture.rgba[i], g = picture.rgba[i + 1];
            creature += g > r + 20;
            bright += g > 160 && g > r + 20;
        }
        shown += creature >= 640 * 480 / 20;
        lit += bright >= 640 * 480 / 200;
        counts += " " + std::to_string(creature) + "/" + std::to_string(bright);
    }
    EXPECT_GE(shown, 12) << "creature/lit pixels per moment:" << counts;
    EXPECT_GE(lit, 12) << "creature/lit pixels per moment:" << counts;
    std::filesystem::remove_all(out);
}

// The spot lights a pool on the creature, and its shadows fall: at moments
// of the first movement when the light is well up (|intensity| > 0.8, half-
// way between two camera cuts), the creature's lines are not all alike.
// The light is pale: a lit line is whitish green, one in shadow or outside
// the spot a dim pure green. The picture is cut into 20 x 20 pixel cells; a
// cell the creature crosses (green above 40, not a logo's white) is lit where
// a line in it carries the light's pale (red above 80) and dim where none
// carries any (red below 25). Most moments show both: a pool of lit lines
// (over a fifth of the cells), and a good part of the creature dim, outside
// the pool or in a shadow.
TEST(EndSceneFrames, TheSpotLightsAPoolAndShadowsFall)
{
    const std::string out = testsupport::freshFolder("end_scene_spot");
    const double start = 320 * 60.0 / 130;
    std::string at;
    std::vector<std::string> names;
    for (int k = 0; k < 32 && names.size() < 12; ++k) {
        const float a = float(k) + 0.5f;
        if (std::fabs(TentacleEffect::lightIntensityAt(a)) < 0.8f)
            continue;
        char t[32];
        std::snprintf(t, sizeof t, "%.3f", start + a * 60 / 130);
        at += (at.empty() ? "" : ",") + std::string(t);
        names.push_back(out + "/" + t + ".png");
    }
    ASSERT_GE(names.size(), 8u);
    const auto run = testsupport::runFrameTool("--scene 7 --at " + at + " --out " + out);
    ASSERT_EQ(run.status, 0) << run.output;

    constexpr int kCell = 20;
    int pooled = 0;
    std::string shares;
    for (const std::string& name : names) {
        const auto picture = testsupport::readPngFile(name);
        ASSERT_EQ(picture.width, 640) << name;
        int cells = 0, lit = 0, dim = 0;
        for (int cy = 0; cy < 480; cy += kCell)
            for (int cx = 0; cx < 640; cx += kCell) {
                int green = 0, pale = 0;
                for (int y = cy; y < cy + kCell; ++y)
                    for (int x = cx; x < cx + kCell; ++x) {
                        const unsigned char* p = &picture.rgba[(size_t(y) * 640 + x) * 4];
                        if (p[0] > p[1] * 85 / 100)
                            continue; // dark, or a logo's white
                        green = std::max(green, int(p[1]));
                        pale = std::max(pale, int(p[0]));
                    }
                if (green <= 40)
                    continue;
                ++cells;
                lit += pale > 80;
                dim += pale < 25;
            }
        const double litShare = double(lit) / std::max(cells, 1);
        const double dimShare = double(dim) / std::max(cells, 1);
        pooled += cells > 100 && litShare > 0.2 && dimShare > 0.25;
        char line[96];
        std::snprintf(line, sizeof line, " %s: %d cells, %.2f lit, %.2f dim;",
                      name.substr(name.rfind('/') + 1).c_str(), cells, litShare, dimShare);
        shares += line;
    }
    EXPECT_GE(pooled, int(names.size()) * 3 / 4) << shares;
    std::filesystem::remove_all(out);
}

// Through the whole show, each screen of the second movement that shows a
// grab ("cap 0" to "cap 7", held between two cuts) holds a picture a viewer
// recognises as the scene it came from, not an empty frame: lit detail
// spread over the screen. The screen's inside is cut into 40 x 40 pixel
// cells; a cell holds detail when at least 40 of its pixels are brighter than
// 40 levels. Each grab must fill at least a quarter of the cells: a scene's
// lines in full view fill a third to nearly all of them, a small word over
// an empty floor a tenth.
TEST(EndSceneFrames, EveryGrabScreenShowsItsScene)
{
    const std::string out = testsupport::freshFolder("end_scene_grab_screens");
    const double start = 320 * 60.0 / 130; // the end scene's place on the timeline
    // Beats of the second movement half-way through each capture's hold: the
    // cut to "cap N" starts at these minus 2.5 and lasts two beats.
    const double holds[] = {10.5, 16.5, 23.5, 30.5, 37.5, 44.5, 51.5, 58.5};
    std::string at;
    std::vector<std::string> names;
    for (double m : holds) {
        char t[32];
        std::snprintf(t, sizeof t, "%.3f", start + (32 + m) * 60 / 130);
        at += (at.empty() ? "" : ",") + std::string(t);
        names.push_back(out + "/" + t + ".png");
    }
    const auto run = testsupport::runFrameTool("--step 0.25 --at " + at + " --out " + out);
    ASSERT_EQ(run.status, 0) << run.output;

    constexpr int kCell = 40, x0 = 40, y0 = 40, x1 = 600, y1 = 440;
    const int cells = (x1 - x0) / kCell * ((y1 - y0) / kCell);
    std::vector<int> detail;
    std::string counts;
    for (size_t k = 0; k < names.size(); ++k) {
        const auto picture = testsupport::readPngFile(names[k]);
        ASSERT_EQ(picture.width, 640) << names[k];
        int detailed = 0;
        for (int cy = y0; cy < y1; cy += kCell)
            for (int cx = x0; cx < x1; cx += kCell) {
                int bright = 0;
                for (int y = cy; y < cy + kCell; ++y)
                    for (int x = cx; x < cx + kCell; ++x) {
                        const unsigned char* p = &picture.rgba[(size_t(y) * 640 + x) * 4];
                        bright += std::max({p[0], p[1], p[2]}) > 40;
                    }
                detailed += bright >= 40;
            }
        detail.push_back(detailed);
        counts += " " + std::to_string(detailed);
    }
    for (size_t k = 0; k < detail.size(); ++k)
        EXPECT_GE(detail[k] * 4, cells) << "cap " << k << "; cells of " << cells
                                        << " holding detail, cap 0 to 7:" << counts;
    std::filesystem::remove_all(out);
}

} // namespace

