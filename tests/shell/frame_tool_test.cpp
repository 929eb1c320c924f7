// quorvex-frames, run as a program from the build folder like the show.
#include "support/FrameRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

using testsupport::freshFolder;
using testsupport::runFrameTool;

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, so two
// missing pictures would compare equal; the size checks before the comparison below are what
// notice that.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The run ends with each scene's frame rate and longest frames: one line per
// scene, whose frame counts add up to the run's, and the longest of all.
TEST(FrameTool, PlaysTheWholeShowToItsEndWithoutGlErrorsAndReportsFrameTimes)
{
    auto run = runFrameTool("--step 0.5 --out " + freshFolder("whole"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("show ended at 20"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("GL error"), std::string::npos) << run.output;

    std::istringstream lines(run.output);
    // total starts at -1, so a run that prints no summary line cannot agree with a sum of 0.
    int total = -1, sum = 0, scenes = 0, longestLines = 0;
    for (std::string line; std::getline(lines, line);) {
        int scene = -1, frames = 0;
        double ms = 0, at = 0;
        // A scene line fails at %d, where it has a word instead of a number, and so leaves total
        // alone.
        if (std::sscanf(line.c_str(), "quorvex-frames: %d frames in", &frames) == 1)
            total = frames;
        // The two %*f fields are skipped and not counted in the result: 4 means scene, frames, ms
        // and at were all filled in.
        if (std::sscanf(line.c_str(), "quorvex-frames: scene %d: %d frames, %*f frames per second (%*f ms), longest %lf ms at %lf s",
                        &scene, &frames, &ms, &at) == 4) {
            // scenes is the number of lines seen so far, so they must come in order from 0 without
            // a gap: the third has to name scene 2.
            EXPECT_EQ(scene, scenes) << line;
            EXPECT_GT(ms, 0) << line;
            ++scenes;
            sum += frames;
        }
        if (line.rfind("quorvex-frames: longest frames: ", 0) == 0)
            ++longestLines;
    }
    EXPECT_EQ(scenes, 8) << run.output;
    EXPECT_EQ(sum, total) << run.output;
    EXPECT_EQ(longestLines, 1) << run.output;
}

TEST(FrameTool, WritesTheSamePicturesForTheSameArguments)
{
    std::string first = freshFolder("first"), second = freshFolder("second");
    const std::string times = "--step 0.1 --at 1,15.5 --out ";
    auto one = runFrameTool(times + first), two = runFrameTool(times + second);
    ASSERT_EQ(one.status, 0) << one.output;
    ASSERT_EQ(two.status, 0) << two.output;
    // 15.5 s is 0.731 s into the second scene (the first lasts 32 beats).
    EXPECT_NE(one.output.find("15.500.png (scene 1, 0.731 s into it)"), std::string::npos)
        << one.output;

    for (const char* name : {"/1.000.png", "/15.500.png"}) {
        SCOPED_TRACE(name);
        auto picture = testsupport::readPngFile(first + name);
        EXPECT_EQ(picture.width, 640);
        EXPECT_EQ(picture.height, 480);
        EXPECT_EQ(readFile(first + name), readFile(second + name));
    }
    // Without this, a tool that drew one and the same picture at every time would pass the
    // comparisons above.
    EXPECT_NE(readFile(first + "/1.000.png"), readFile(first + "/15.500.png"));
}

TEST(FrameTool, StartSceneShiftsTheTimelineAndMissedPicturesFail)
{
    auto run = runFrameTool("--step 0.25 --scene 2 --at 20,40,40.1 --out " + freshFolder("scene"));
    // Scene 2 starts at 29.538 s (40.000 - 10.462). One missed time is enough for status 1, though
    // the other two pictures are still reported.
    EXPECT_EQ(run.status, 1) << run.output; // 20 s lies before scene 2
    EXPECT_NE(run.output.find("20.000 s is before the start scene"), std::string::npos);
    EXPECT_NE(run.output.find("40.000.png (scene 2, 10.462 s into it)"), std::string::npos)
        << run.output;
    // A time between two steps gets a frame of its own, at that very time.
    EXPECT_NE(run.output.find("40.100.png (scene 2, 10.562 s into it)"), std::string::npos)
        << run.output;
}

TEST(FrameTool, BadArgumentsAreRefusedAndHelpListsEveryOption)
{
    // Scenes are numbered 0 to 7, so 8 is the first past the end. Some values are well-formed
    // numbers and still refused, such as a step of 1e-9; other options clash, such as --video with
    // --at.
    for (const char* bad : {"--step 0", "--step 1e-9", "--every 1e-9", "--step", "--at 1,x",
                            "--at ''", "--scene -1", "--scene 8", "--scene 99", "--until abc",
                            "--offset nan", "--offset 1e308", "--bogus", "--video", "--fps 30",
                            "--video v.mp4 --fps 0", "--video v.mp4 --fps 2.5",
                            "--video v.mp4 --fps 241", "--video v.mp4 --at 1",
                            "--video v.mp4 --step 0.1"}) {
        SCOPED_TRACE(bad);
        auto run = runFrameTool(bad);
        // Status 2 marks a refused command line; a run that misses a picture ends with 1, as in
        // the test above.
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find("quorvex-frames: "), std::string::npos);
    }
    auto help = runFrameTool("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* flag : {"--step", "--at", "--every", "--out", "--until", "--scene",
                             "--offset", "--low", "--music", "--video", "--fps", "--help"})
        EXPECT_NE(help.output.find(flag), std::string::npos) << flag;
}

} // namespace
