// SubmitFlush.h -- hands the driver the drawing submitted so far, now and
// then while a frame is being submitted.
//
// Mesa's llvmpipe bins everything drawn into a target before its threads
// rasterize any of it, until something flushes; then the threads work while
// the main thread goes on submitting. A flush never changes a pixel, so a
// flush every fraction of a millisecond of submission lets the two overlap
// without changing the picture. The NVIDIA layer's enable/disable calls
// flush when one is due; scenes call flushIfDue between passes.
#pragma once

namespace platform {

// glFlush when at least the flush period has passed since the last one (or
// since the last presentation) and the drawing handed over by the last one
// has been drawn. Cheap otherwise: one clock reading. Not to be called
// between glBegin and glEnd.
void flushIfDue();
// The period starts again: the driver was just flushed by other means (a
// presentation, a read-back, a context switch).
void noteFlushed();
// The flush period in seconds; 0 turns the periodic flush off. Set at start
// from QUORVEX_FLUSH_MS (milliseconds) when given, 0.75 ms otherwise.
double flushPeriod();
// How many periodic flushes have been made in this process.
long periodicFlushes();
// Forgets a context's pending flush, before the context is deleted.
void forgetFlushes(void* context);

} // namespace platform
