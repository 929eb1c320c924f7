// BenchContext.cpp -- one headless context for every benchmark.
#include "BenchContext.h"

#include "platform/sdl/Display.h"

#include <cstdlib>

// Opens the shared window and context on the first call and returns at once on later ones.
void openContext()
{
    if (platform::hasContext())
        return;
    // The final 0 keeps a driver already set in the environment. SDL reads the variable at
    // start-up, so this precedes initVideo.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (!platform::initVideo() || !platform::createWindow("Quorvex bench", 640, 480, false) ||
        !platform::createContext() || !platform::makeCurrent())
        std::abort();
}
