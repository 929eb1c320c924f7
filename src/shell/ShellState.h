// ShellState.h -- everything the shell keeps for the life of the process:
// the command-line options, the loop's flags and the keys. Time comes from
// the show's one clock (timeline/ShowClock.h).
#pragma once

#include "shell/Capture.h"
#include "shell/KeyTable.h"

class Effect;
class ShowClock;

struct ShellState {
    // Options (command line).
    bool fullscreen = true;
    bool captureRequested = false; // capture from the first frame
    int startScene = -1;           // negative: from the beginning
    int good = 1;                  // quality flag, 0 with option g
    float timeOffset = -0.04f;     // seconds added to the show's clock
    bool classicPicture = false;   // option c: the 640x480 picture, shown scaled
    // The picture's size when set (the frame tool's --size); 0 x 0: the show
    // chooses (the screen's or the window's, or 640x480 off-screen).
    int pictureWidth = 0, pictureHeight = 0;

    // How the start-up runs; the frame tool changes these.
    double pauseSeconds = 3.0;     // black pause between loading and the show
    bool playMusic = true;
    bool followFrameClock = false; // scene time from the frame clock

    // The loop.
    bool active = true; // window not minimised
    bool quit = false;
    int exitCode = 0;   // code carried by the quit message
    bool captureOn = false;
    CaptureState capture; // the capture file and its step
    int frameCount = 0;
    double fpsTimer = 0.0;   // wall seconds of the last frame-rate print

    ShowClock* clock; // the show's clock; tests may hand their own

    Effect* currentEffect = nullptr;
    KeyTable keys;

    ShellState();
};

// The one shell of the process.
ShellState& theShell();

// The demo start-up (timeline's startDemo) with these options; the Demo
// becomes the current effect. False when a stop signal cut the load short.
bool initDemo(ShellState& shell);
