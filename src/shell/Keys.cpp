// Keys.cpp -- presses in the key table turned into the shell's actions.
#include "shell/Keys.h"

#include "shell/ShellState.h"

#include <cstdio>

void processKeys(ShellState& shell)
{
    KeyTable& keys = shell.keys;
    if (keys.takePress(27))
        shell.quit = true;
    if (keys.takePress(113))
        shell.quit = true;
    if (keys.takePress(109)) {
        shell.captureOn = !shell.captureOn;
        if (!shell.captureOn) {
            // The capture file is closed here once capture to a file exists.
            std::printf("\n\nAVI ended\n");
        }
    }
    if (keys.takePress(114)) {
        shell.frameClock = 0.0;
        shell.lastClock = 0;
    }
}
