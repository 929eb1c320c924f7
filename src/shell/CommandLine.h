// CommandLine.h -- the show's options: "/"-separated tokens, one letter each.
//
//   w      windowed
//   m      capture from the first frame
//   s<N>   start at scene N
//   g      lower quality
//   t<F>   time offset in seconds
//
// Only a token's first character counts; blanks are not separators.
#pragma once

#include <string>

struct ShellState;

// argv[1..] joined with single blanks, as one command line.
std::string joinArguments(int argc, char** argv);
// Applies the options of `commandLine` to `shell`; unknown tokens are ignored.
void parseCommandLine(const std::string& commandLine, ShellState& shell);

// A time offset (seconds) the show can play with: finite and no longer than
// the show itself. Others are refused with a message; the old value stays.
bool timeOffsetAllowed(double seconds);
