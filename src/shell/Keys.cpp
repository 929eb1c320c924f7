// Keys.cpp -- presses in the key table turned into the shell's actions.
#include "shell/Keys.h"

#include "shell/Capture.h"

#include "shell/ShellState.h"
#include "timeline/ShowClock.h"

#include <cstdio>

void setCapture(ShellState& shell, bool on)
{
    if (on == shell.captureOn)
        return;
    if (on && shell.capture.closed) {
        // The file was finished; writing on would spoil it, and starting
        // another would overwrite what was recorded.
        std::printf("capture: %s is closed, capture stays off\n", shell.capture.fileName.c_str());
        return;
    }
    shell.captureOn = on;
    if (!on) {
        closeCapture(shell);
        std::printf("\n\nAVI ended\n");
    }
}

void processKeys(ShellState& shell)
{
    KeyTable& keys = shell.keys;
    if (keys.takePress(27))
        shell.quit = true;
    if (keys.takePress(113))
        shell.quit = true;
    if (keys.takePress(109))
        setCapture(shell, !shell.captureOn);
    if (keys.takePress(114))
        shell.clock->restart();
}
