// The authoring tool's scores, played back by the player: key-frames and
// easing become the watched values, commands arrive in both forms, sprites
// merge, and faulty scores are refused with their line.
#include "Score.h"
#include "SwfTestFiles.h"
#include "swf/swfScript.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace swftest;

namespace {

// Compiles a score that is expected to be valid. The check is an EXPECT because a fatal ASSERT
// cannot be used in a function that returns a value; after a failure the test goes on with
// whatever bytes were produced.
Bytes compile(const std::string& score)
{
    Bytes swf;
    std::string error;
    EXPECT_TRUE(swfauthor::compileScore(score, swf, error)) << error;
    return swf;
}

TEST(SwfScore, KeyFramesBecomeWatchedValues)
{
    const Bytes swf = compile(R"(
movie 640 480 25 16
shape 1 box -10 -5 10 5 fill 255 255 255      # white: the colour is the transform
layer 3 1
  position 0 100 50
  position 8 300 50          # linear
  position 12 300 250 hold   # jumps at frame 12
  alpha 0 0
  alpha 4 1 in
  color 0 1 0.5 0.25
  scale 0 2 1
  rotate 0 90
command 5 white,1
command 6 fscommand setCamera,Camera02
sprite 20 3
  layer 4 1
    position 0 1 2
  command 2 sprite,2
end
)");
    swfScript script(swf.data(), swf.size());
    std::vector<swfWords> commands;
    // The three handlers append to one list, so the order between different commands can be
    // checked as well. The comma expression supplies the int a handler returns.
    for (const char* name : {"white", "setCamera", "sprite"})
        script.addCommand(name, [&](swfTimeline*, swfWords w) { return commands.push_back(w), 0; });
    // These stay uninitialised until the first update writes through the watches, so the watches
    // must be added before anything is read.
    float position[2], color[4], corners[8], spritePosition[2];
    script.watchPosition(3, position);
    script.watchColor(3, color);
    script.watchCorners(3, corners);
    script.watchPosition(4, spritePosition);

    // At t = 2 the linear move has done 2/8 of its 200 pixels, giving 150, while the eased alpha
    // is (2/4) squared = 0.25. An easing word belongs to the stretch that ends at its key: "hold"
    // on frame 12 keeps y at 50 through frame 11.
    const struct {
        double t;
        float x, y, alpha;
    } samples[] = {{0, 100, 50, 0}, {2, 150, 50, 0.25f}, {4, 200, 50, 1}, {8, 300, 50, 1},
                   {11, 300, 50, 1}, {12, 300, 250, 1}, {15.5, 300, 250, 1}};
    for (const auto& s : samples) {
        // The times rise and stay below the 16 frames, so nothing wraps and each command arrives
        // once.
        script.update(s.t);
        EXPECT_NEAR(position[0], s.x, 1e-3) << s.t;
        EXPECT_NEAR(position[1], s.y, 1e-3) << s.t;
        // Alpha is stored in 256ths, and rounding can be off by half a step, about 0.00195, hence
        // the wider tolerance. The colour factors 1, 0.5 and 0.25 are exact in 256ths.
        EXPECT_NEAR(color[3], s.alpha, 2e-3) << s.t;
        EXPECT_NEAR(color[0], 1, 1e-6);
        EXPECT_NEAR(color[1], 0.5, 1e-6);
        EXPECT_NEAR(color[2], 0.25, 1e-6);
    }
    // Scale 2 by 1, turned 90 degrees: corner 0 (-200, -100) twips goes to
    // (100, -400) twips around the position.
    EXPECT_NEAR(corners[0], 0.05f * (100 + 300), 1e-3);
    // The held y position, 250, is added to the turned corner before the factor is applied: 0.05 *
    // -150 = -7.5.
    EXPECT_NEAR(corners[1], 0.05f * (-400 + 250), 1e-3);
    EXPECT_NEAR(spritePosition[0], 1, 1e-6);
    // Both command forms arrive as words split at the comma, in frame order 2, 5, 6, with the
    // sprite's command among the main ones.
    EXPECT_EQ(commands, (std::vector<swfWords>{{"sprite", "2"}, {"white", "1"}, {"setCamera", "Camera02"}}));
    // Sixteen main ShowFrames, the frame open at the start, then the sprite's own start and its
    // three ShowFrames.
    EXPECT_EQ(script.primaryTimeline()->frames.size(), 16u + 1u + 1u + 3u);
}

// The player replays the frames on top of its layers when it loops; the
// files the tool writes keep one object per layer however often they loop,
// for layers placed in frame 0 and later alike.
TEST(SwfScore, LoopingKeepsOneObjectPerLayer)
{
    const Bytes swf = compile(R"(
movie 640 480 25 16
shape 1 box -10 -10 10 10 fill 255 255 255
layer 1 1
  position 0 0 0
  position 15 150 0
layer 2 1 from 4
  position 4 10 20
)");
    swfScript script(swf.data(), swf.size());
    float position[2];
    script.watchPosition(1, position);
    // Each pass ends at 15.75 and the next starts at 0, so the timeline is sent back on every wrap
    // and frame 0 is applied again.
    for (int wrap = 0; wrap < 20; ++wrap)
        for (double t = 0; t < 16; t += 0.75)
            script.update(wrap * 16 + t);
    EXPECT_EQ(script.primaryTimeline()->layer(1).objects.size(), 1u);
    EXPECT_EQ(script.primaryTimeline()->layer(2).objects.size(), 1u);
    // The values stay right: a restart applies frame 0 first, the next
    // update reaches the frame.
    script.update(10);
    // The first call goes back from 15.75 and applies frame 0 only; this one plays on to frame 10,
    // where x is 150 * 10 / 15 = 100.
    script.update(10);
    EXPECT_NEAR(position[0], 100, 1e-3);
}

TEST(SwfScore, FaultsNameTheirLine)
{
    // Each pair holds a score and a fragment of the message it must produce. Lines count from 1,
    // and a frame must lie inside the movie: frame 9 is refused when there are 8.
    const std::pair<const char*, const char*> cases[] = {
        {"shape 1 box 0 0 1 1 fill 1 1 1", "line 1: the score must start with"},
        {"movie 640 480 25 8\nlayer 1 7", "line 2: character 7 is not a shape"},
        {"movie 640 480 25 8\nshape 1 box 0 0 1 1 fill 1 1 1\nlayer 20 1", "line 3: a layer depth"},
        {"movie 640 480 25 8\nshape 1 box 0 0 1 1 fill 1 1 1\nlayer 1 1\n  alpa 0 1", "line 4: unknown statement"},
        {"movie 640 480 25 8\nshape 1 box 0 0 1 1 fill 1 1 1\nlayer 1 1\nalpha 9 1", "line 4: a frame"},
        {"movie 640 480 25 8\nshape 1 box 0 0 1 1 fill 1 1 1\nlayer 1 1\nalpha 1 1 wobble", "unknown easing"},
        {"movie 640 480 25 8\nshape 1 box 0 0 1 1 fill 1 1 1\nshape 1 box 0 0 1 1 fill 1 1 1",
         "line 3: character 1 is defined twice"},
        {"movie 640 480 25 8\nsprite 3 2\n", "sprite 3 has no 'end'"},
        {"movie 640 480 25 8\nshape 1 box 0 0 1 1 fill 300 1 1", "a colour component"},
        {"movie 640 480 25 0", "the frame count"},
        {"movie 640 480 25 8\nshape 1 box 0 0 1 1 fill 1 1 1\nlayer 1 1\nscale 1 1e300 1", "line 4: 'scale' values"},
        {"movie 640 480 25 8\nshape 1 box 0 0 1 1 fill 1 1 1\nlayer 1 1\nalpha 1 64.5", "'alpha' values lie"},
        {"", "no 'movie' line"},
    };
    for (const auto& c : cases) {
        Bytes swf;
        std::string error;
        EXPECT_FALSE(swfauthor::compileScore(c.first, swf, error)) << c.first;
        EXPECT_NE(error.find(c.second), std::string::npos) << error;
    }
}

TEST(SwfScore, TheShowsScoresCompileToCompleteFiles)
{
    for (const char* name : {"titlescene", "VS"}) {
        std::ifstream in(std::string(QX_SOURCE_DIR) + "/content/swf-misc/" + name + ".score");
        // Stops here if the score cannot be opened, since empty text would only fail later with a
        // misleading compile error.
        ASSERT_TRUE(in) << name;
        std::stringstream text;
        text << in.rdbuf();
        const Bytes swf = compile(text.str());
        swfTimeline timeline;
        swfReader reader(&timeline, swf.data(), swf.size());
        EXPECT_TRUE(reader.problem().empty()) << name << ": " << reader.problem();
        // The reader must know each tag the tool writes, so that nothing in the score is silently
        // dropped.
        EXPECT_TRUE(reader.skippedTags().empty()) << name;
        // A lower bound, because sprites add frames beyond the main ones and the frame open at the
        // start.
        EXPECT_GE(timeline.frames.size(), size_t(timeline.frameCount) + 1) << name;
        EXPECT_EQ(timeline.width, 640);
    }
}

} // namespace
