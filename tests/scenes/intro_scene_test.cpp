// intro_scene_test.cpp -- the intro's beat windows, bar keying, Camera05's
// key-frame cap, the one-shot grab and what each window puts on the screen.
//
// Relies on the show's own archive in the build folder (the intro's 3DS
// models and bar animations) and a real GL context.
#include "model/Model3ds.h"
#include "scenes/TextModelTamo.h"
#include "registry/DemoResources.h"
#include "scenes/IntroScene.h"
#include "scenes/VsTextEffect.h"
#include "render/CopyScreenTexture.h"
#include "swf/swfScript.h"
#include "support/FrameRun.h"
#include "support/GlContext.h"
#include "support/TestArchive.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

float secondsAt(double beats)
{
    return float(beats * 60.0 / 130.0);
}

TEST(IntroClock, WindowsBarsAndCameraFrames)
{
    const struct {
        double beats;
        int window;
        int bar;
    } windows[] = {
        {0, 0, 0},     {3.999, 0, 0},  {4, 0, 1},   {7.999, 0, 1},  {8, 1, 0},
        {11.99, 1, 0}, {12, 1, 2},     {15.99, 1, 2}, {16, 1, 0},   {19.999, 1, 0},
        {20, 2, 1},    {27.999, 2, 0}, {28, 3, 2},  {31.99, 3, 2},  {33, 3, 0},
        {-1, 3, 2},
    };
    for (const auto& w : windows) {
        EXPECT_EQ(introWindow(w.beats), w.window) << w.beats;
        EXPECT_EQ(barAnimationFor(w.beats), w.bar) << w.beats;
    }
    EXPECT_DOUBLE_EQ(barFrame(13.25), 20.0);

    // 90 at beat 20, 6.25 per beat, capped at 129 from beat 26.24 on.
    const struct {
        double beats;
        float frame;
    } frames[] = {{20, 90}, {21, 96.25f}, {24, 115}, {26, 127.5f}, {26.24, 129},
                  {26.5, 129}, {27.9, 129}};
    for (const auto& f : frames)
        EXPECT_NEAR(finalCameraFrame(f.beats), f.frame, 1e-3) << f.beats;
}

class IntroSceneTest : public testsupport::GlTest {
protected:
    static void SetUpTestSuite()
    {
        GlTest::SetUpTestSuite();
        resources = new DemoResources();
        scene = new IntroScene(resources);
    }
    static void TearDownTestSuite()
    {
        delete scene;
        delete resources;
    }

    // Lit pixels of one frame rendered at `beats`.
    static int litPixelsAt(double beats)
    {
        scene->render(secondsAt(beats));
        const auto picture = testsupport::readPicture();
        int lit = 0;
        for (size_t i = 0; i < picture.size(); i += 4)
            lit += picture[i] > 8 || picture[i + 1] > 8 || picture[i + 2] > 8;
        return lit;
    }

    static DemoResources* resources;
    static IntroScene* scene;
};
DemoResources* IntroSceneTest::resources = nullptr;
IntroScene* IntroSceneTest::scene = nullptr;

TEST_F(IntroSceneTest, EveryWindowDrawsAndTheBarCutsGoBlack)
{
    ASSERT_FALSE(scene->logo->empty());
    EXPECT_FLOAT_EQ(scene->tamoModel->farPlane, 1800);
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(scene->bars[i], nullptr) << i;

    for (double beats : {2.1, 10.1, 22.1, 28.5, 31.0})
        EXPECT_GT(litPixelsAt(beats), 2000) << "beat " << beats;
    EXPECT_EQ(scene->logo->frameHighlight, 1); // set in the third window

    // The last frames of "bar2.swf" weigh every camera 0: the screen is
    // cleared and nothing drawn, even after a busy frame.
    EXPECT_GT(litPixelsAt(15.0), 2000);
    EXPECT_EQ(litPixelsAt(15.85), 0);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(scene->barWeight[n][3], 0) << n;
}

TEST_F(IntroSceneTest, GrabsOnTheFirstFrameAfterBeat21AndFinishesAt32)
{
    IntroScene fresh(resources);
    EXPECT_EQ(fresh.grabTexture, resources->get("Capture0"));
    EXPECT_NEAR(fresh.grabTime, secondsAt(21.25), 1e-4);
    EXPECT_NEAR(fresh.duration, secondsAt(32), 1e-4);

    // Frames 20 ms apart, as the frame tool steps them.
    float t = secondsAt(20.75);
    for (; t <= fresh.grabTime; t += 0.02f) {
        EXPECT_EQ(fresh.render(t), 0);
        EXPECT_FALSE(fresh.grabbed) << t;
    }
    EXPECT_EQ(fresh.render(t), 0);
    EXPECT_TRUE(fresh.grabbed);

    // "Capture0" now holds that frame: the logo through Camera05.
    ASSERT_NE(fresh.grabTexture, nullptr);
    const auto picture = testsupport::readPicture();
    std::vector<unsigned char> grabbed(640 * 480 * 4);
    fresh.grabTexture->bind();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(fresh.grabTexture->target, 0, GL_RGBA, GL_UNSIGNED_BYTE, grabbed.data());
    int lit = 0, differing = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            for (int c = 0; c < 3; ++c) {
                const unsigned char shown = picture[(y * 640 + x) * 4 + c];
                lit += shown > 8;
                differing += shown != grabbed[((479 - y) * 640 + x) * 4 + c];
            }
    EXPECT_GT(lit, 2000);
    EXPECT_EQ(differing, 0);
    // Later frames leave it alone.
    fresh.render(t + 0.02f);
    EXPECT_TRUE(fresh.grabbed);
    EXPECT_EQ(fresh.render(fresh.duration - 0.001f), 0);
    EXPECT_EQ(fresh.render(fresh.duration), 1);
}

// Without its models and animations the scene still runs every window: it
// says what is missing, clears the screen and draws nothing.
TEST_F(IntroSceneTest, WithoutItsDataItDrawsNothing)
{
    testsupport::TestArchive archive({testsupport::member("other.txt", std::string("x"))});
    DemoResources empty(archive.path(), archive.directory());
    testing::internal::CaptureStdout();
    IntroScene bare(&empty);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(bare.logo->empty());
    EXPECT_NE(said.find("tamo.3ds"), std::string::npos) << said;
    for (double beats : {2.1, 10.1, 22.1, 27.5, 30.0}) {
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        bare.render(secondsAt(beats));
        const auto picture = testsupport::readPicture();
        EXPECT_TRUE(std::all_of(picture.begin(), picture.end(), [](unsigned char v) { return v == 0; }))
            << "beat " << beats;
    }
    EXPECT_TRUE(bare.grabbed);
}


// The show's own frames around beat 28 (12.92 s), where the logo hands over to
// the floor: every frame from 12.80 to 13.80 s shows the logo, its dissolving
// letters or the floor with more than one faint outline, and the frames on
// either side of the beat show the letters in the same place (no cut away).
TEST(IntroSceneFrames, TheLogoHandsOverToTheFloorOnBeat28)
{
    std::string times;
    std::vector<std::string> names;
    for (int k = 0; k <= 50; ++k) {
        char at[16];
        std::snprintf(at, sizeof at, "%.3f", 12.80 + 0.02 * k);
        times += (times.empty() ? "" : ",") + std::string(at);
        names.push_back(at);
    }
    const std::string folder = testsupport::freshFolder("intro-beat28");
    const auto run = testsupport::runFrameTool("--scene 0 --at " + times + " --out " + folder);
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::vector<bool>> litMaps;
    for (const std::string& name : names) {
        const auto picture = testsupport::readPngFile(folder + "/" + name + ".png");
        ASSERT_EQ(picture.width, 640) << name;
        long light = 0;
        int lit = 0;
        std::vector<bool> map(640 * 480);
        for (size_t i = 0; i < picture.rgba.size(); i += 4) {
            light += picture.rgba[i] + picture.rgba[i + 1] + picture.rgba[i + 2];
            map[i / 4] = picture.rgba[i + 1] > 24;
            lit += map[i / 4];
        }
        EXPECT_GT(lit, 3000) << "at " << name << " s";
        EXPECT_GT(double(light) / (640 * 480), 1.5) << "at " << name << " s";
        litMaps.push_back(map);
    }
    // 12.90 s (beat 27.95) and 12.94 s (beat 28.04).
    const auto& before = litMaps[5];
    const auto& after = litMaps[7];
    int shared = 0, lit = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        lit += before[i];
        shared += before[i] && after[i];
    }
    EXPECT_GT(shared, lit / 2) << "of " << lit << " lit pixels at 12.90 s, " << shared << " still lit at 12.94 s";
}

} // namespace
