// WebClock.cpp -- the high-resolution counter in the browser: performance.now()
// in microseconds, the clock requestAnimationFrame and Web Audio's output
// timestamps are given in too.
#include "platform/sdl/Clock.h"

#include <emscripten.h>

namespace platform {

uint64_t performanceCounter()
{
    return static_cast<uint64_t>(emscripten_get_now() * 1000.0);
}

uint64_t performanceFrequency()
{
    return 1000000;
}

double counterSeconds(uint64_t counter)
{
    return static_cast<double>(counter) / 1e6;
}

} // namespace platform
