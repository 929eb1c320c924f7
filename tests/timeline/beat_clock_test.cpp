// The scene base: beat clock, rhythm pulse, one-shot grab and the shared
// resources it fetches.
#include "registry/DemoResources.h"
#include "support/GlContext.h"
#include "scenes/Scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Scenes fetch real GL resources from the registry: a context is needed.
struct BeatClock : testsupport::GlTest {};
struct SceneBase : testsupport::GlTest {};

TEST_F(BeatClock, BeatsAndSecondsAt130Bpm)
{
    DemoResources resources;
    Scene scene(&resources);
    // Expected beats are t * 130 / 60, so 1 s gives about 2.1667. A negative time is held at 0,
    // where the plain product for -0.04 would be about -0.087.
    const struct {
        float t;
        long double beats;
    } cases[] = {
        {-0.04f, 0},          // before the start: beat 0
        {0.0f, 0},
        {60.0f / 130 * 8, 8},
        {1.0f, 130.0L / 60},
        {14.769231f, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(static_cast<double>(scene.beatsAt(c.t)), static_cast<double>(c.beats), 1e-5);
    }
    // The inverse conversion, beats * 60 / 130: 32 beats last about 14.77 s.
    EXPECT_NEAR(static_cast<double>(scene.secondsForBeats(32)), 14.7692308, 1e-6);
    EXPECT_NEAR(static_cast<double>(scene.secondsForBeats(452)), 208.6153846, 1e-4);
}

TEST_F(BeatClock, RhythmFramesRunSixteenPerBeatAndWrapEveryEightBeats)
{
    // The frame is the beat position modulo 8, times 16: 9.5 beats leave 1.5, giving frame 24, and
    // 7.99 gives 127.84, just short of the wrap at 128.
    const struct {
        long double beats;
        double frame;
    } cases[] = {{0, 0}, {1, 16}, {7.99L, 127.84}, {8, 0}, {9.5L, 24}, {80, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.beats));
        EXPECT_NEAR(Scene::rhythmFrame(c.beats), c.frame, 1e-9);
    }
}

TEST_F(BeatClock, RhythmLevelIsFirstCornerPlusPositionOverThePictureWidth)
{
    DemoResources resources;
    Scene first(&resources), second(&resources);
    ASSERT_EQ(first.interp, second.interp); // one block for every scene
    ASSERT_EQ(first.verts, second.verts);
    // Updating through one scene and reading the blocks through the other also shows that the
    // written data is shared, while rhythmLevel is read from the scene that was updated.
    second.updateRhythm(3.0f, 1); // the animation writes both blocks
    EXPECT_FLOAT_EQ(second.rhythmLevel, (first.verts[0] + first.interp[0] + 0.5f) / 640.0f);
}

// Records the order in which names are asked for.
struct RecordingResources : DemoResources {
    std::vector<std::string> asked;
    void* get(const char* name) override
    {
        // Recorded before the lookup, so a name that yields null is listed too.
        asked.push_back(name);
        return DemoResources::get(name);
    }
};

TEST_F(SceneBase, FetchesTheSharedResourcesInLoadingOrderAndCopiesTheQualityFlag)
{
    RecordingResources resources;
    // Must be set before the scene is built, because the constructor takes the copy.
    resources.good = 0;
    Scene scene(&resources);
    const std::vector<std::string> order = {
        "Rhythm0", "Rhythm1", "Rhythm2", "Rhythm3", "interp", "verts", "Good", "white",
        "SimpleDSDT", "MessDSDT", "PBuffer512x512", "CopyScreen512x512", "CopyScreen640x480"};
    // Compared before the direct get() calls below, which would add their own names to the list.
    EXPECT_EQ(resources.asked, order);
    EXPECT_EQ(scene.good, 0);
    resources.good = 1; // copied once, not followed
    EXPECT_EQ(scene.good, 0);
    EXPECT_EQ(scene.white, resources.get("white"));
    EXPECT_EQ(resources.get("NoSuchResource"), nullptr);
    EXPECT_FLOAT_EQ(scene.bpm, 130.0f);
}

using SceneGrab = testsupport::GlTest;

TEST_F(SceneGrab, GrabsOnceOnTheFirstFramePastGrabTime)
{
    DemoResources resources;
    Scene scene(&resources);
    scene.grabTime = 0.0f;
    // The frames run in order on one scene. The comparison is strict: a time equal to grabTime
    // does not grab, 0.001 does, and the flag then stays set.
    const struct {
        float t;
        bool grabbedAfter;
    } frames[] = {{-0.04f, false}, {0.0f, false}, {0.001f, true}, {5.0f, true}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.t);
        scene.grabOnce(f.t);
        EXPECT_EQ(scene.grabbed, f.grabbedAfter);
    }
}

} // namespace
