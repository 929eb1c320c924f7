// The animation player: wrapping, interpolation between the primary and the
// look-ahead timeline, the watches, frame commands from the primary only,
// and the player's messages.
#include "SwfTestFiles.h"
#include "swf/swfScript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <cstdlib>

using namespace swftest;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// 8 frames; layer 1 holds a white box at x = 10 * frame pixels whose alpha
// is 1 up to frame 3 and 0 from frame 4; frame i runs "f,i", frame 3 also
// "hit". Ends with ShowFrame and End.
Bytes movingFile(int frameCount = 8)
{
    TagStream tags;
    tags.defineShape(3, whiteBox(1));
    for (int i = 0; i < 8; ++i) {
        const auto m = translation(200 * i, 0);
        const auto c = tint(1, 1, 1, i <= 3 ? 1 : 0);
        if (i == 0)
            tags.placeObject2(1, 1, m, c);
        else
            tags.placeObject2(1, std::nullopt, m, c, true);
        tags.doAction(swfauthor::Actions().getUrl("", "f," + std::to_string(i)));
        if (i == 3)
            tags.doAction(swfauthor::Actions().fscommand("hit"));
        tags.showFrame();
    }
    tags.end();
    return fileOf(tags, frameCount);
}

std::unique_ptr<swfScript> play(const Bytes& file)
{
    return std::unique_ptr<swfScript>(new swfScript(file.data(), file.size()));
}

TEST(SwfScriptUpdate, WrapsAndInterpolatesBetweenTheTwoTimelines)
{
    struct Case {
        const char* name;
        bool loop;
        std::vector<double> calls; // the last one is checked
        double primaryTime, lookAheadTime;
        float x, alpha, red;
    } cases[] = {
        {"wraps by the frame count", true, {9.5}, 1.5, 2.5, 15, 1, 1},
        {"three quarters of frame 2", true, {2.25}, 2.25, 3.25, 22.5f, 1, 1},
        {"alpha from 1 to 0", true, {3.6}, 3.6, 4.6, 36, 0.4f, 1},
        {"the empty last frame keeps frame 7", true, {7.5}, 7.5, 8.5, 70, 0, 1},
        {"without loop the end holds", false, {100}, 100, 101, 70, 0, 1},
        // fmod keeps the sign: the primary restarts at frame 0, the
        // look-ahead stays before it with empty layers, nothing is written.
        {"negative positions write nothing yet", true, {-1.5}, -1.5, -0.5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        auto script = play(movingFile());
        script->loop = c.loop;
        float color[4] = {}, position[2] = {};
        script->watchColor(1, color);
        script->watchPosition(1, position);
        for (double t : c.calls)
            script->update(t);
        EXPECT_DOUBLE_EQ(script->primaryTimeline()->time, c.primaryTime) << c.name;
        EXPECT_DOUBLE_EQ(script->lookAheadTimeline()->time, c.lookAheadTime) << c.name;
        EXPECT_NEAR(position[0], c.x, 1e-4) << c.name;
        EXPECT_FLOAT_EQ(position[1], 0) << c.name;
        EXPECT_NEAR(color[3], c.alpha, 1e-6) << c.name;
        EXPECT_FLOAT_EQ(color[0], c.red) << c.name;
    }
}

TEST(SwfScriptUpdate, CornersAndPositionOfAPlacedBox)
{
    // Corners (0, 0) to (400, 200) twips, translation (200, 100) twips,
    // unchanged in the next frame.
    TagStream tags;
    tags.defineShape(2, whiteBox(1, 400, 200));
    tags.placeObject2(1, 1, translation(200, 100), std::nullopt);
    tags.showFrame();
    tags.showFrame();
    tags.end();
    auto script = play(fileOf(tags, 2));
    float corners[8] = {}, position[2] = {}, color[4] = {};
    script->watchCorners(1, corners);
    script->watchPosition(1, position);
    script->watchColor(1, color);
    script->update(0.5);
    const float expected[8] = {0.5f, 0.25f, 20.5f, 0.25f, 20.5f, 10.25f, 0.5f, 10.25f};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(corners[i], expected[i], 1e-5) << i;
    EXPECT_FLOAT_EQ(position[0], 10);
    EXPECT_FLOAT_EQ(position[1], 5);
    // No colour transform ever reached it: opaque black, whatever the fill.
    EXPECT_EQ(color[0] + color[1] + color[2], 0.0f);
    EXPECT_EQ(color[3], 1.0f);
}

TEST(SwfScriptUpdate, CommandsComeOnceFromThePrimary)
{
    auto script = play(movingFile());
    int hits = 0;
    std::vector<int> frames;
    script->addCommand("hit", [&](swfTimeline*, swfWords) { return ++hits, 0; });
    script->addCommand("f", [&](swfTimeline*, swfWords w) {
        frames.push_back(std::atoi(w.at(1).c_str()));
        return 0;
    });
    script->update(2.5); // the look-ahead passes frame 3 silently
    EXPECT_EQ(hits, 0);
    script->update(3.2);
    EXPECT_EQ(hits, 1);
    script->update(3.7);
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 3}));
    // A wrap from frame 7 restarts the primary: only frame 0 on this call.
    script->update(7.2);
    frames.clear();
    script->update(8.5);
    EXPECT_EQ(frames, (std::vector<int>{0}));
    EXPECT_EQ(script->primaryTimeline()->currentFrame, 0);
    script->update(9.5);
    EXPECT_EQ(frames, (std::vector<int>{0, 1}));
}

TEST(SwfScriptUpdate, EmptyLayersBadLayersAndSharedDestinations)
{
    auto script = play(movingFile());
    float color[4] = {7, 7, 7, 7}, shared[8] = {};
    CaptureStdout();
    script->watchColor(2, color);     // nothing on layer 2
    script->watchPosition(20, shared); // no layer 20
    script->watchPosition(-1, shared);
    script->watchPosition(1, shared);
    script->addWatch(1, 1, shared);   // corners over the position: the last wins
    script->addWatch(9, 1, color);    // an unknown kind writes nothing
    script->update(2.0);
    script->update(2.5);
    const std::string out = GetCapturedStdout();
    // Layer 2 never gets an object: said once, when the watch is added.
    EXPECT_EQ(out,
              "Error in swfScript::update, requested layer has no objects\n"
              "swfScript: watch on layer 20 ignored, layers are 0 to 19\n"
              "swfScript: watch on layer -1 ignored, layers are 0 to 19\n");
    EXPECT_EQ(color[0], 7.0f);
    // Corner 0 is (0, 0) twips plus the position, 25 pixels, times 0.05.
    EXPECT_FLOAT_EQ(shared[0], 1.25f);
    EXPECT_FLOAT_EQ(shared[1], 0.0f);
}

TEST(SwfScriptConstruction, SourcesThatGiveNoAnimation)
{
    CaptureStdout();
    swfScript none(nullptr, 0);
    float color[4] = {3, 3, 3, 3};
    none.watchColor(1, color);
    none.update(4.5);
    none.addCommand("white", [](swfTimeline*, swfWords) { return 0; });
    swfScript noPath(static_cast<const char*>(nullptr));
    EXPECT_EQ(GetCapturedStdout(), "screwup in swfScript constructor\nscrewup in swfScript constructor\n");
    EXPECT_EQ(none.primaryTimeline(), nullptr);
    EXPECT_EQ(color[0], 3.0f);

    // Not an SWF: empty timelines, every watch meets an empty layer; the
    // refusal is the player's problem, so the watches say nothing more.
    const Bytes text = {'h', 'e', 'l', 'l', 'o'};
    swfScript notSwf(text.data(), text.size());
    ASSERT_NE(notSwf.primaryTimeline(), nullptr);
    EXPECT_TRUE(notSwf.primaryTimeline()->frames.empty());
    EXPECT_EQ(notSwf.readProblem(), "it is not an SWF file (no FWS signature)");
    notSwf.watchColor(1, color);
    CaptureStdout();
    notSwf.update(1e12); // frame count 0: nothing to wrap by
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(color[0], 3.0f);
}

TEST(SwfScriptConstruction, FromAFile)
{
    const Bytes file = movingFile();
    const std::string path = testing::TempDir() + "swf_script_test_" + std::to_string(getpid()) + ".swf";
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
    swfScript script(path.c_str());
    std::remove(path.c_str());
    float position[2] = {};
    script.watchPosition(1, position);
    script.update(4.5);
    EXPECT_FLOAT_EQ(position[0], 45);
    EXPECT_EQ(script.primaryTimeline()->frameCount, 8);
    EXPECT_FALSE(script.lookAheadTimeline()->commandsEnabled);

    CaptureStdout();
    swfScript missing((testing::TempDir() + "no_such_file.swf").c_str());
    EXPECT_NE(GetCapturedStdout().find("swfScript: cannot open"), std::string::npos);
    ASSERT_NE(missing.primaryTimeline(), nullptr);
    EXPECT_TRUE(missing.primaryTimeline()->frames.empty());

    // A directory opens, claims an enormous size and reads nothing.
    CaptureStdout();
    swfScript directory(testing::TempDir().c_str());
    EXPECT_EQ(GetCapturedStdout(), "error reading in script\n");
    ASSERT_NE(directory.primaryTimeline(), nullptr);
    EXPECT_TRUE(directory.primaryTimeline()->frames.empty());
}

} // namespace
