// ShellState.cpp -- the process's one shell state, and the demo start-up with its options.
#include "shell/ShellState.h"

#include "timeline/Demo.h"
#include "timeline/ShowClock.h"
#include "timeline/StartOptions.h"

// Options travel one way, copied from the shell into StartOptions when initDemo runs, so later
// changes to them don't reach the Demo through it.
ShellState::ShellState() : clock(&showClock()) {}

ShellState& theShell()
{
    static ShellState shell;
    return shell;
}

bool initDemo(ShellState& shell)
{
    StartOptions options;
    options.good = shell.good;
    options.timeOffset = shell.timeOffset;
    options.pauseSeconds = shell.pauseSeconds;
    options.playMusic = shell.playMusic;
    options.startScene = shell.startScene;
    // Tests the request, not captureOn: capture toggled on later by key leaves this choice
    // unchanged.
    options.followFrameClock = shell.captureRequested || shell.followFrameClock;
    Demo* demo = startDemo(options);
    if (!demo)
        return false;
    // runShow casts this pointer back to Demo, so it must hold a Demo or null.
    shell.currentEffect = demo;
    return true;
}
