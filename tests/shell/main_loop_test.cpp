// One frame of the shell: frame clock, the effect's calls, fps print, quit.
#include "shell/MainLoop.h"
#include "shell/ShellState.h"
#include "support/GlContext.h"
#include "render/Effect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CountingEffect : Effect {
    int prepared = 0;
    std::vector<float> clocks;
    int endAfter = 1000000; // frames
    int prepareFrame() override { return ++prepared, 0; }
    int render(float frameClock) override
    {
        clocks.push_back(frameClock);
        return static_cast<int>(clocks.size()) >= endAfter ? 1 : 0;
    }
};

using MainLoop = testsupport::GlTest;

TEST_F(MainLoop, FramesRunTheEffectOnTheFrameClockAndPrintTheRateEvery100)
{
    ShellState shell;
    CountingEffect effect;
    effect.endAfter = 250;
    shell.currentEffect = &effect;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 250 && !shell.quit; ++i)
        EXPECT_EQ(renderFrame(shell), 1);
    std::fflush(stdout);
    std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(shell.quit); // the effect reported the end on frame 250
    EXPECT_EQ(effect.prepared, 250);
    ASSERT_EQ(effect.clocks.size(), 250u);
    EXPECT_EQ(effect.clocks[0], 0.0f); // the first frame has no previous reading
    for (size_t i = 1; i < effect.clocks.size(); ++i)
        EXPECT_GE(effect.clocks[i], effect.clocks[i - 1]);

    size_t lines = 0;
    for (size_t at = printed.find("fps = "); at != std::string::npos; at = printed.find("fps = ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u) << printed; // after frames 100 and 200
}

} // namespace
