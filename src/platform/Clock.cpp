// Clock.cpp -- clocks on SDL's performance counter.
#include "platform/Clock.h"

#include <SDL.h>

namespace platform {

namespace {
// Reads SDL's performance counter, raw or as milliseconds counted from processStart, which is
// captured during static initialization.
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

long processClockMs()
{
    uint64_t elapsed = SDL_GetPerformanceCounter() - processStart;
    // Multiplying before dividing keeps the milliseconds; the count starts at 1.
    return 1 + static_cast<long>(elapsed * 1000 / SDL_GetPerformanceFrequency());
}

} // namespace platform
