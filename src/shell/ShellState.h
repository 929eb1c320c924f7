// ShellState.h -- everything the shell keeps for the life of the process:
// the command-line options, the loop's flags, the frame clock and the keys.
#pragma once

#include "shell/KeyTable.h"

class Effect;

struct ShellState {
    // Options (command line).
    bool fullscreen = true;
    bool captureRequested = false; // capture from the first frame
    int startScene = -1;           // negative: from the beginning
    int good = 1;                  // quality flag, 0 with option g
    float timeOffset = -0.04f;     // seconds added to the show's clock

    // How the start-up runs; the frame tool changes these.
    double pauseSeconds = 3.0;     // black pause between loading and the show
    bool playMusic = true;
    bool followFrameClock = false; // scene time from the frame clock

    // The loop.
    bool active = true; // window not minimised
    bool quit = false;
    int exitCode = 0;   // code carried by the quit message
    double frameClock = 0.0; // seconds of demo time
    long lastClock = 0;      // process clock (ms) of the previous frame; 0 = none
    bool captureOn = false;
    int frameCount = 0;
    long fpsTimer = 0;       // process clock (ms) of the last frame-rate print

    Effect* currentEffect = nullptr;
    KeyTable keys;
};

// The one shell of the process.
ShellState& theShell();
