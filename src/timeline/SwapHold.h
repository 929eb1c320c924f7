// SwapHold.h -- the wait before a picture's swap. A picture drawn faster than
// the last frames waits for the moment its scene time was taken for, so it
// is not shown early; what the frame's drawing took is measured apart from
// the wait (PictureDelay). The show's main loop and musicclock call it
// between drawing a frame and swapping it.
#pragma once

class ShowClock;

// Finishes the drawing, dates it, waits until the picture's swap is due, and
// dates the swap's start. Does nothing when no clock reading waits for its
// picture (the loading screen, a show that follows the frame clock).
void holdSwapUntilDue(const ShowClock& clock);
