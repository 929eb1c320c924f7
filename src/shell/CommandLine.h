// CommandLine.h -- the show's options: "/"-separated tokens, one letter each.
//
//   w      windowed
//   m      capture from the first frame
//   s<N>   start at scene N (0 to 7; no digits is 0)
//   g      lower quality
//   t<F>   time offset in seconds
//
// Only a token's first character counts; blanks are not separators. A
// scene outside 0..7 or an offset that is not a number the show can play
// with is refused with one line naming the token: the show then plays from
// the beginning, or with the offset it had.
#pragma once

#include <string>

struct ShellState;

// argv[1..] joined with single blanks, as one command line.
std::string joinArguments(int argc, char** argv);
// Applies the options of `commandLine` to `shell`; unknown tokens are ignored,
// refused values are reported on standard output.
void parseCommandLine(const std::string& commandLine, ShellState& shell);

// A time offset (seconds) the show can play with: finite and no longer than
// the show itself. Others are refused with a message; the old value stays.
bool timeOffsetAllowed(double seconds);
