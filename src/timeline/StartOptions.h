// StartOptions.h -- how the demo start-up runs, as the program starting it asks
// (the show from its command line, the frame tool from its own options).
#pragma once

struct StartOptions {
    int good = 1;                  // quality flag, 0 for the lower quality
    float timeOffset = -0.04f;     // seconds added to the show's clock
    double pauseSeconds = 3.0;     // black pause between loading and the show
    bool playMusic = true;
    int startScene = -1;           // negative: from the beginning
    bool followFrameClock = false; // scene time from the frame clock
};
