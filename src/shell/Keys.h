// Keys.h -- the key handler run after every frame.
//
//   27  Escape key or Esc character        quit
//   113 F2 key or q                        quit
//   109 keypad minus or m                  toggle capture
//   114 F3 key or r                        restart the frame clock
//
// Each press acts once. (The a key reaches the Demo as a typed character.)
#pragma once

struct ShellState;

void processKeys(ShellState& shell);

// Switches capture on or off (the toggle key, and option m at start-up).
// Switching it off closes the capture file and prints "\n\nAVI ended\n".
void setCapture(ShellState& shell, bool on);
