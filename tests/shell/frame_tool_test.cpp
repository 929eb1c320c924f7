// quorvex-frames, run as a program from the build folder like the show.
#include "shell/FrameTool.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ToolRun {
    int status;
    std::string output;
};

ToolRun frames(const std::string& arguments)
{
    std::string command = "cd " QX_BUILD_DIR " && ./quorvex-frames " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ToolRun run{-1, ""};
    if (!pipe)
        return run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string tempFolder(const char* name)
{
    std::string path = testing::TempDir() + "quorvex-frames-" + name + "-" + std::to_string(getpid());
    std::system(("rm -rf '" + path + "'").c_str());
    return path;
}

TEST(FrameTool, PlaysTheWholeShowToItsEndWithoutGlErrors)
{
    ToolRun run = frames("--step 0.5 --out " + tempFolder("whole"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("show ended at 20"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("GL error"), std::string::npos) << run.output;
}

TEST(FrameTool, WritesTheSamePicturesForTheSameArguments)
{
    std::string first = tempFolder("first"), second = tempFolder("second");
    const std::string times = "--step 0.1 --at 1,15.5 --out ";
    ToolRun one = frames(times + first), two = frames(times + second);
    ASSERT_EQ(one.status, 0) << one.output;
    ASSERT_EQ(two.status, 0) << two.output;
    // 15.5 s is 0.731 s into the second scene (the first lasts 32 beats).
    EXPECT_NE(one.output.find("15.500.png (scene 1, 0.731 s into it)"), std::string::npos)
        << one.output;

    for (const char* name : {"/1.000.png", "/15.500.png"}) {
        SCOPED_TRACE(name);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, (first + name).c_str()));
        EXPECT_EQ(image.width, 640u);
        EXPECT_EQ(image.height, 480u);
        png_image_free(&image);
        EXPECT_EQ(readFile(first + name), readFile(second + name));
    }
    EXPECT_NE(readFile(first + "/1.000.png"), readFile(first + "/15.500.png"));
}

TEST(FrameTool, StartSceneShiftsTheTimelineAndMissedPicturesFail)
{
    ToolRun run = frames("--step 0.25 --scene 2 --at 20,40 --out " + tempFolder("scene"));
    EXPECT_EQ(run.status, 1) << run.output; // 20 s lies before scene 2
    EXPECT_NE(run.output.find("20.000 s is before the start scene"), std::string::npos);
    EXPECT_NE(run.output.find("40.000.png (scene 2, 10.462 s into it)"), std::string::npos)
        << run.output;
}

TEST(FrameTool, BadArgumentsAreRefusedAndHelpListsEveryOption)
{
    for (const char* bad : {"--step 0", "--step", "--at 1,x", "--at ''", "--scene -1",
                            "--until abc", "--bogus"}) {
        SCOPED_TRACE(bad);
        ToolRun run = frames(bad);
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find("quorvex-frames: "), std::string::npos);
    }
    ToolRun help = frames("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* flag : {"--step", "--at", "--every", "--out", "--until", "--scene",
                             "--offset", "--low", "--music", "--help"})
        EXPECT_NE(help.output.find(flag), std::string::npos) << flag;
}

} // namespace
