// Clock.cpp -- clocks on SDL's performance counter.
#include "platform/sdl/Clock.h"

#include <SDL.h>

namespace platform {

namespace {
const uint64_t processStart = SDL_GetPerformanceCounter();
}

uint64_t performanceCounter()
{
    return SDL_GetPerformanceCounter();
}

uint64_t performanceFrequency()
{
    return SDL_GetPerformanceFrequency();
}

double counterSeconds(uint64_t counter)
{
    static const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    // Both readings become doubles before the subtraction, so one taken before processStart gives
    // a negative time instead of wrapping; 5,000,000 counts later at 10,000,000 per second gives
    // 0.5.
    return (static_cast<double>(counter) - static_cast<double>(processStart)) / frequency;
}

} // namespace platform
