// The show's one clock: the frame clock's first tick, restart, time set
// aside, and the driven clock of the frame tool.
#include "timeline/ShowClock.h"

#include <gtest/gtest.h>

namespace {

// Waits until the wall reading has moved on by at least `seconds`.
void waitWall(const ShowClock& clock, double seconds)
{
    const double from = clock.wallSeconds();
    while (clock.wallSeconds() - from < seconds) {
    }
}

TEST(ShowClock, TheFrameClockStartsAtZeroAndRestartsFromZero)
{
    ShowClock clock;
    clock.tick();
    EXPECT_EQ(clock.frameSeconds(), 0.0); // no previous tick
    waitWall(clock, 0.002);
    clock.tick();
    EXPECT_GE(clock.frameSeconds(), 0.002);
    clock.restart();
    EXPECT_EQ(clock.frameSeconds(), 0.0);
    waitWall(clock, 0.002);
    clock.tick();
    EXPECT_EQ(clock.frameSeconds(), 0.0); // the first tick after a restart
}

TEST(ShowClock, TimeSetAsideIsNoFrameTime)
{
    ShowClock clock;
    clock.tick();
    const double from = clock.wallSeconds();
    waitWall(clock, 0.1);
    clock.setAside(clock.wallSeconds() - from); // all of it, as a capture step would
    clock.tick();
    EXPECT_GE(clock.frameSeconds(), 0.0);
    EXPECT_LT(clock.frameSeconds(), 0.1);
}

TEST(ShowClock, ADrivenClockIsExactlyWhereItsDriverPutsIt)
{
    ShowClock clock;
    clock.drive();
    clock.driveTo(12.47);
    waitWall(clock, 0.002);
    clock.tick(); // the wall time does not move a driven clock
    EXPECT_EQ(clock.frameSeconds(), 12.47);
    EXPECT_GT(clock.wallSeconds(), 0.0);
}

} // namespace
