// SwapHold.cpp -- finish, date, wait, date.
#include "timeline/SwapHold.h"

#include "timeline/PictureDelay.h"
#include "timeline/ShowClock.h"

#include <GL/gl.h>
#include <chrono>
#include <thread>

void holdSwapUntilDue(const ShowClock& clock)
{
    PictureDelay& delay = pictureDelay();
    if (!delay.pending())
        return;
    glFinish(); // the drawing done, not only sent: what is left is the swap
    delay.drawn(clock.wallSeconds());
    const double wait = delay.swapDue() - clock.wallSeconds();
    if (wait > 0.0)
        std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    delay.swapStarted(clock.wallSeconds());
}
