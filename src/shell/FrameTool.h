// FrameTool.h -- quorvex-frames: the show rendered off-screen on a fixed time
// step, with pictures written at chosen timeline times.
//
// The frame clock advances by exactly one step per frame and the Demo takes
// scene time from it, so the same arguments always give the same pixels.
#pragma once

#include <string>
#include <vector>

struct FrameToolOptions {
    double step = 0.02;            // seconds of timeline time per frame
    std::vector<double> at;        // timeline times to write pictures at
    double every = 0.0;            // > 0: also a picture every so many seconds
    std::string out = ".";         // folder for the pictures
    double until = -1.0;           // stop at this timeline time; < 0: see runFrameTool
    int scene = -1;                // start scene; negative: from the beginning
    float timeOffset = 0.0f;       // seconds added to scene time (the show's option t)
    bool low = false;              // lower quality (the show's option g)
    bool music = false;            // play the soundtrack along
    std::string video;             // non-empty: write this video instead of pictures
    int fps = 60;                  // frames per second of the video
    int width = 640, height = 480; // the picture's size in pixels (--size WxH, 4:3)
    bool help = false;
};

// Reads the options; false with a message in `error` on a bad one.
bool parseFrameToolOptions(int argc, char** argv, FrameToolOptions& options, std::string& error);
// The text --help prints.
std::string frameToolUsage();
// The picture file name for timeline time t: "15.500.png".
std::string frameFileName(double t);

// The whole program. Returns 0 when every picture was written and no GL error
// was raised, 1 otherwise, 2 for bad arguments.
int runFrameTool(int argc, char** argv);
