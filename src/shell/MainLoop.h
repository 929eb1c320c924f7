// MainLoop.h -- the show's process: options, window, message loop, exit code.
#pragma once

struct ShellState;

// One frame through the current effect on the frame clock, with the
// frame-rate print every 100 frames. Sets quit when the show has ended.
int renderFrame(ShellState& shell);

// The start-up once the window exists: capture on when option m asked for
// it, then the demo start-up (which loads the show behind the loading
// screen). On failure the window is closed and "Initialization Failed." shown.
bool startUp(ShellState& shell);

// The whole program: parses argv, opens the window, runs the start-up, then
// the loop until a quit, closes the window. Returns the exit code.
int runShow(int argc, char** argv);

// Runs `run` as a program named `program`: standard descriptors reserved
// first (platform/sdl/StandardStreams.h), memory running out said in one
// line with status 1, and a standard output that lost lines said on
// standard error, turning a status 0 into 1 (after a stop signal the lost
// lines are the stop's, and its status stands).
int runProgram(const char* program, int (*run)(int, char**), int argc, char** argv);
