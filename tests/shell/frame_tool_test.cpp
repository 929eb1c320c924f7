// quorvex-frames, run as a program from the build folder like the show.
#include "shell/FrameTool.h"
#include "support/FrameRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>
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
    for (const char* bad : {"--step 0", "--step 1e-9", "--every 1e-9", "--step", "--at 1,x",
                            "--at ''", "--scene -1", "--scene 8", "--scene 99", "--until abc",
                            "--offset nan", "--offset 1e308", "--bogus", "--video", "--fps 30",
                            "--video v.mp4 --fps 0", "--video v.mp4 --fps 2.5",
                            "--video v.mp4 --fps 241", "--video v.mp4 --at 1",
                            "--video v.mp4 --step 0.1",
                            // Decimal numbers only.
                            "--step 0x10", "--at 1,0x2", "--until 0x5", "--offset 0x1p-3",
                            "--every inf", "--scene 0x3"}) {
        SCOPED_TRACE(bad);
        auto run = runFrameTool(bad);
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find("quorvex-frames: "), std::string::npos);
    }
    auto help = runFrameTool("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* flag : {"--step", "--at", "--every", "--out", "--until", "--scene",
                             "--offset", "--low", "--music", "--video", "--fps", "--help"})
        EXPECT_NE(help.output.find(flag), std::string::npos) << flag;
}

// Numbers at the edges of what a double holds, and arguments too long for
// a message line, read without running anything.
TEST(FrameTool, OddNumbersAndHugeArgumentsAreReadSensibly)
{
    struct Case {
        std::vector<std::string> arguments;
        bool accepted;
        const char* says; // in the refusal; null when accepted
    };
    const std::string digits(100000, '9');
    const Case cases[] = {
        // Too small to tell from 0 is a number, and reads as what it is.
        {{"--offset", "1e-320"}, true, nullptr},
        {{"--offset", "-4.9e-324"}, true, nullptr},
        {{"--until", "1e400"}, false, "--until needs a time in seconds"},
        {{"--at", "0x10"}, false, "--at needs a comma-separated list"},
        // A time past a day is a mistake, and would print as 300 digits.
        {{"--at", "1,1e308"}, false, "--at needs a comma-separated list"},
        {{"--until", "1e9"}, false, "--until needs a time in seconds, at most a day"},
        {{"--until", "86400"}, true, nullptr},
        {{"--offset", digits}, false, "--offset needs a number of seconds"},
        {{"--" + digits}, false, "unknown option --99999999999999999999999999999999999999..."},
        {{"--video", digits + ".mp4"}, false, "--video needs a file name of at most"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + (c.arguments.size() > 1 ? c.arguments[1].substr(0, 20) : ""));
        std::vector<std::string> words = {"quorvex-frames"};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        FrameToolOptions options;
        std::string error;
        EXPECT_EQ(parseFrameToolOptions(int(argv.size()), argv.data(), options, error), c.accepted) << error;
        if (c.accepted)
            EXPECT_LT(std::abs(options.timeOffset), 1e-30f);
        else
            EXPECT_NE(error.find(c.says), std::string::npos) << error.substr(0, 300);
        // One short line whatever the argument.
        EXPECT_LT(error.size(), 200u) << error.substr(0, 300);
    }
}

} // namespace
