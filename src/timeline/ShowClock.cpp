// ShowClock.cpp -- the frame clock on the platform's high-resolution counter.
#include "timeline/ShowClock.h"

#include "platform/sdl/Clock.h"

// Builds the frame clock by adding up differences between wall readings, where a negative last
// reading means no difference can be taken yet.
double ShowClock::wallSeconds() const
{
    return platform::counterSeconds(platform::performanceCounter());
}

void ShowClock::tick()
{
    if (driven)
        return;
    double now = wallSeconds();
    if (lastTick >= 0.0)
        frame += now - lastTick;
    lastTick = now;
}

void ShowClock::restart()
{
    frame = 0.0;
    lastTick = -1.0;
}

void ShowClock::setAside(double seconds)
{
    // Moving the last reading forward shortens the next step: with 10.0 moved to 12.0, a tick at
    // 12.5 adds 0.5, not 2.5.
    if (lastTick >= 0.0)
        lastTick += seconds;
}

void ShowClock::driveTo(double seconds)
{
    frame = seconds;
}

ShowClock& showClock()
{
    static ShowClock clock;
    return clock;
}
