// MainLoop.h -- the show's process: options, window, message loop, exit code.
#pragma once

struct ShellState;

// One frame through the current effect on the frame clock, with the
// frame-rate print every 100 frames. Sets quit when the show has ended.
int renderFrame(ShellState& shell);

// The whole program: parses argv, opens the window (which loads the show),
// runs the loop until a quit, closes the window. Returns the exit code.
int runShow(int argc, char** argv);
