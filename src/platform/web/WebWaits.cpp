// WebWaits.cpp -- waits that give the loop back to the browser. The show
// waits with std::this_thread::sleep_for and yield (the pause before the
// show, the first step of the music); in the browser a busy wait would
// freeze the page and hold back the very events it waits for. Both reach
// these definitions, which sleep through ASYNCIFY instead.
#include <emscripten.h>
#include <ctime>
#include <sched.h>

extern "C" int nanosleep(const struct timespec* wanted, struct timespec* left)
{
    if (wanted)
        emscripten_sleep(static_cast<unsigned>(wanted->tv_sec * 1000 + wanted->tv_nsec / 1000000));
    if (left)
        left->tv_sec = left->tv_nsec = 0;
    return 0;
}

extern "C" int sched_yield()
{
    emscripten_sleep(0);
    return 0;
}
