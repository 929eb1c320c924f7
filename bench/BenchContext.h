// BenchContext.h -- the headless window and GL context the drawing
// benchmarks run in: the show's own picture target on SDL's offscreen driver.
#pragma once

// Opens it once per process; aborts when it cannot.
void openContext();
