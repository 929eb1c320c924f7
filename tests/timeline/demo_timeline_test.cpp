// The sequencer: building the timeline, scene changes, skips and the clock.
#include "model/Random.h"
#include "registry/DemoResources.h"
#include "scenes/SceneFactory.h"
#include "support/GlContext.h"
#include "timeline/Demo.h"
#include "scenes/Scene.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using testsupport::GlTest;
using testsupport::pixelAt;
using testsupport::readPicture;

namespace {

// The show keeps its scenes for the life of the process; a test frees them.
void freeScenes(Demo& demo)
{
    for (int i = 0; i < demo.count; ++i)
        delete demo.scenes[i];
    demo.count = 0;
}

// The Demo and its scenes create GL resources: a context is needed.
struct DemoTimeline : GlTest {};

TEST_F(DemoTimeline, LoadingBuildsTheEightScenesInSevenSteps)
{
    DemoResources resources;
    Demo demo(&resources, false);
    std::vector<int> counts;
    for (int i = 0; i < 7; ++i)
        counts.push_back(demo.loadStep());
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4, 5, 7, 8}));
    EXPECT_EQ(demo.loadStep(), 8);
    EXPECT_EQ(demo.scenes[8], nullptr);

    const int beats[] = {32, 32, 32, 32, 32, 64, 96, 132};
    int before = 0;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(demo.scenes[i], nullptr);
        EXPECT_NEAR(demo.scenes[i]->start, before * 60.0 / 130, 1e-4);
        EXPECT_NEAR(demo.scenes[i]->duration, beats[i] * 60.0 / 130, 1e-5);
        before += beats[i];
    }
    EXPECT_EQ(before, 452);
    EXPECT_NEAR(demo.accumulated, 452 * 60.0 / 130, 1e-4);
    freeScenes(demo);
}

TEST_F(DemoTimeline, AStartSceneBeyondTheListIsRefused)
{
    DemoResources resources;
    Demo demo(&resources, false);
    while (demo.loadStep() < 8) {
    }
    testing::internal::CaptureStdout();
    demo.setScene(8);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "scene to set is too high\n");
    EXPECT_EQ(demo.current, 0);
    demo.setScene(7);
    EXPECT_EQ(demo.current, 7);
    freeScenes(demo);
}

// A scene that records the local times it is handed and changes GL state,
// so the test can see what leaks out of it.
struct RecordingScene : Scene {
    RecordingScene(DemoResources* r, float seconds) : Scene(r) { duration = seconds; }
    int render(float t) override
    {
        times.push_back(t);
        glEnable(GL_BLEND);
        return t >= duration ? 1 : 0;
    }
    std::vector<float> times;
};

struct Timeline : GlTest {
    DemoResources resources;
    Demo demo{&resources, false};
    RecordingScene a{&resources, 1.0f}, b{&resources, 2.0f}, c{&resources, 0.5f};
    void SetUp() override
    {
        GlTest::SetUp();
        glDisable(GL_BLEND);
        demo.append(&a);
        demo.append(&b);
        demo.append(&c);
        demo.followFrameClock = true;
        demo.timeOffset = 0.0f;
    }
    void TearDown() override
    {
        if (demo.attributesPushed)
            glPopAttrib();
        GlTest::TearDown();
    }
};

TEST_F(Timeline, EveryScenePlaysFromZeroOnTheFrameClock)
{
    EXPECT_FLOAT_EQ(b.start, 1.0f);
    EXPECT_FLOAT_EQ(c.start, 3.0f);
    int result = 0;
    double clock = 0;
    int frames = 0;
    for (; result == 0 && frames < 100; ++frames, clock += 0.25)
        result = demo.render(static_cast<float>(clock));
    EXPECT_EQ(result, 1); // the last scene ending ends the show on that frame
    EXPECT_EQ(frames, 15); // 0 .. 3.5 in quarter seconds

    // Each frame goes to one scene, at the frame clock less the scene's start;
    // the frame on which a scene ends is its own.
    EXPECT_EQ(a.times, (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(b.times, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f}));
    EXPECT_EQ(c.times, (std::vector<float>{0.25f, 0.5f}));
}

TEST_F(Timeline, ALateSceneRendersOneFrameAndStartSceneAndOffsetShiftTheClock)
{
    demo.timeOffset = -0.04f;
    demo.setScene(1);
    demo.render(0.0f);     // b at its own start, less the offset
    demo.render(10.0f);    // past b's end: b renders once more and ends
    demo.render(10.25f);   // c, far past its end: one frame, and the show is over
    EXPECT_TRUE(a.times.empty());
    ASSERT_EQ(b.times.size(), 2u);
    EXPECT_NEAR(b.times[0], -0.04f, 1e-6);
    EXPECT_NEAR(b.times[1], 9.96f, 1e-5);
    ASSERT_EQ(c.times.size(), 1u);
    EXPECT_NEAR(c.times[0], 10.25f - 0.04f + 1.0f - 3.0f, 1e-5);
    EXPECT_EQ(demo.render(10.5f), 1);
}

TEST_F(Timeline, SkippingStartsTheNextSceneAtTheOffsetAndSkippingTheLastEndsTheShow)
{
    demo.timeOffset = -0.04f;
    demo.render(0.0f);
    demo.render(0.3f);
    demo.onChar('a', 0, 0);
    demo.onChar('b', 0, 0); // other characters are ignored
    EXPECT_EQ(demo.render(0.4f), 0); // a's last frame
    EXPECT_EQ(demo.current, 1);
    demo.render(0.5f);
    demo.render(0.6f);
    ASSERT_EQ(b.times.size(), 2u);
    EXPECT_NEAR(b.times[0], 0.1f - 0.04f, 1e-6);
    EXPECT_NEAR(b.times[1], 0.2f - 0.04f, 1e-6);

    demo.onChar('a' | 0x100, 0, 0); // only the low byte counts
    demo.render(0.7f);
    demo.onChar('a', 0, 0);
    EXPECT_EQ(demo.render(0.8f), 1);
    EXPECT_EQ(c.times.size(), 1u);
}

TEST_F(Timeline, SceneStateIsRestoredWhenTheSceneEndsAndWhiteIsCleared)
{
    demo.render(0.0f);
    EXPECT_TRUE(glIsEnabled(GL_BLEND)); // pushed for the scene, not yet popped
    *b.white = 1;
    demo.render(1.0f); // a ends
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(*b.white, 0);
    GLint blendSource = 0;
    glGetIntegerv(GL_BLEND_SRC, &blendSource);
    EXPECT_EQ(blendSource, GL_DST_COLOR); // the overlay's blend function
}

// The overlay multiplies every frame, the one on which a scene ends (its
// state already restored, blending off) too: on a black picture it stays
// black instead of showing the mask.
TEST_F(Timeline, TheOverlayMultipliesTheFrameASceneEndsOn)
{
    glClear(GL_COLOR_BUFFER_BIT);
    demo.render(0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    demo.render(1.0f); // a ends
    const std::vector<unsigned char> picture = readPicture();
    EXPECT_EQ(pixelAt(picture, 320, 240).r, 0);
    EXPECT_EQ(pixelAt(picture, 320, 240).g, 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND)); // the scene's state stays restored
}

TEST_F(Timeline, TheCounterClockStartsAtTheOffset)
{
    demo.followFrameClock = false;
    demo.timeOffset = -0.04f;
    demo.render(123.0f); // the frame clock is not the time source here
    ASSERT_EQ(a.times.size(), 1u);
    EXPECT_GE(a.times[0], -0.04f);
    EXPECT_LT(a.times[0], 0.5f);
}

} // namespace

namespace {

// A scene whose warm-up draws into the picture, changes GL state and
// matrices and draws from the random sequence: the Demo takes all of it back.
struct UntidyWarmUp : Scene {
    using Scene::Scene;
    int warmUps = 0;
    void warmUp() override
    {
        ++warmUps;
        for (int i = 0; i < 5; ++i)
            nextRandom();
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 1, 0, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glTranslatef(3, 0, 0);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

TEST_F(DemoTimeline, WarmUpsLeaveTheRandomSequenceStateAndPictureAsTheyWere)
{
    DemoResources resources;
    Demo demo(&resources, false);
    auto* a = new UntidyWarmUp(&resources);
    auto* b = new UntidyWarmUp(&resources);
    demo.append(a);
    demo.append(b);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const RandomSequence before = programRandom();

    demo.warmUpScenes();

    EXPECT_EQ(a->warmUps, 1);
    EXPECT_EQ(b->warmUps, 1);
    RandomSequence now = programRandom(), then = before;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(now.next(), then.next()) << i;
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLfloat modelview[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    EXPECT_EQ(modelview[12], 0.0f);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 0.0f);
    auto picture = readPicture();
    EXPECT_EQ(pixelAt(picture, 320, 240).r, 0);
    freeScenes(demo);
}

} // namespace
