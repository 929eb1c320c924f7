// GlErrors.h -- pending GL errors printed where a scene draws, and counted.
//
// Reading an error clears it, so a scene that prints its errors takes them
// from the frame tool's own check after the frame; the count hands them on
// (the frame tool adds what was printed to what it finds itself).
#pragma once

// Prints every pending GL error, one line each (gluErrorString's text).
void printGlErrors();
// How many errors printGlErrors has printed since the program started.
long printedGlErrors();
