// The demo start-up: the loading bar read back from the picture, and the
// whole start-up run in-process.
#include "registry/DemoResources.h"
#include "shell/MainLoop.h"
#include "shell/ShellState.h"
#include "support/GlContext.h"
#include "support/TempFolder.h"
#include "timeline/Demo.h"
#include "timeline/LoadingScreen.h"
#include "scenes/Scene.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

using testsupport::GlTest;
using testsupport::pixelAt;

namespace {

bool white(const std::vector<unsigned char>& picture, int x, int y)
{
    auto p = pixelAt(picture, x, y);
    return p.r == 255 && p.g == 255 && p.b == 255;
}

using LoadingScreen = GlTest;

// The start-up builds the show for the life of the process; a test frees it.
void freeShow(Demo* demo)
{
    for (int i = 0; i < demo->count; ++i)
        delete demo->scenes[i];
    delete demo->resources;
    delete demo;
}

TEST_F(LoadingScreen, TheBarStartsAt101AndFills40Point6PixelsPerStep)
{
    setLoadingProjection();
    for (float v : {0.0f, 4.5f, 8 + 9 / 11.0f, 9.0f}) {
        SCOPED_TRACE(v);
        glClear(GL_COLOR_BUFFER_BIT);
        drawLoadingBar(v);
        auto picture = testsupport::readPicture();
        const int end = static_cast<int>(std::lround(40.6 * (v + 1) + 101)); // first pixel past the bar
        // Rows 221..239, columns 101 .. end-1.
        EXPECT_TRUE(white(picture, 101, 221));
        EXPECT_TRUE(white(picture, end - 1, 239));
        EXPECT_FALSE(white(picture, 100, 230));
        EXPECT_FALSE(white(picture, end, 230));
        EXPECT_FALSE(white(picture, 110, 220));
        EXPECT_FALSE(white(picture, 110, 240));
    }
    // A full bar is 406 pixels wide.
    auto picture = testsupport::readPicture();
    EXPECT_TRUE(white(picture, 506, 230));
    EXPECT_FALSE(white(picture, 507, 230));
}

TEST_F(LoadingScreen, StartUpLoadsTheShowBehind71BarsAndAppliesTheOptions)
{
    ShellState shell;
    shell.pauseSeconds = 0;
    shell.playMusic = false;
    shell.startScene = 8;
    shell.timeOffset = -0.02f;
    shell.good = 0;
    const int before = loadingBarDraws();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(initDemo(shell));
    std::fflush(stdout);
    // The scenes may report their own construction in between.
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(said.rfind("success\n", 0), 0u) << said;
    const std::string last = "scene to set is too high\n";
    EXPECT_TRUE(said.size() >= last.size() && said.compare(said.size() - last.size(), last.size(), last) == 0)
        << said;
    EXPECT_EQ(loadingBarDraws() - before, 71);

    Demo* demo = dynamic_cast<Demo*>(shell.currentEffect);
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->count, 8);
    EXPECT_EQ(demo->current, 0);
    EXPECT_FLOAT_EQ(demo->timeOffset, -0.02f);
    EXPECT_FALSE(demo->followFrameClock);
    freeShow(demo);
}

TEST_F(LoadingScreen, CaptureFromTheStartSwitchesCaptureOnAndFollowsTheFrameClock)
{
    // The capture file is opened at start-up: not in the build folder. The
    // folder outlives the shell, which may still hold the file.
    const testsupport::TempFolder folder("loading-capture");
    ShellState shell;
    shell.pauseSeconds = 0;
    shell.playMusic = false;
    shell.captureRequested = true;
    shell.startScene = 3;
    shell.capture.fileName = folder.file("quorvex.avi");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(startUp(shell));
    testing::internal::GetCapturedStdout();
    Demo* demo = dynamic_cast<Demo*>(shell.currentEffect);
    ASSERT_NE(demo, nullptr);
    EXPECT_TRUE(shell.captureOn);
    EXPECT_TRUE(demo->followFrameClock);
    EXPECT_EQ(demo->current, 3);
    freeShow(demo);
}

} // namespace
