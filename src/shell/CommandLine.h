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

// A number written in decimal over all of `text`: an optional sign, digits
// with an optional point, an optional exponent. Hexadecimal ("0x10"),
// "inf", "nan", blanks and trailing characters are refused, and so is a
// number too large for a double; one too small to tell from 0 (1e-320) is
// a number, read as what the double holds.
bool readDecimal(const std::string& text, double& value);

// `text` for quoting in a one-line message: whole up to 40 characters,
// else its first 40 and "..." with the length, so a huge argument cannot
// make a huge line.
std::string quotedText(const std::string& text);
