// SyncReport.h -- the figures of one measured run: per window of show time,
// picture minus sound in milliseconds (median, 10th and 90th percentiles,
// the share within +-20 ms), how many pictures were dated, and how many new
// pictures a second the screen showed; the goal's verdict on them.
//
// The figures are of the new pictures, each at the first grab that shows it:
// the moment it appeared, against the sound heard then. A picture held over
// several grabs (a frame rate below the grabber's 60) also counts at every
// grab in the "every grab" median, which then includes how long it stayed.
#pragma once

#include "PictureDating.h"
#include "StretchOffset.h"

#include <string>
#include <vector>

struct ReportSettings {
    double from = 0.0;        // show seconds the run starts at (the start scene's time)
    double seconds = 30.0;    // show seconds measured from there
    double window = 10.0;     // seconds per window
    double calibration = 0.0; // milliseconds the recording chain adds, taken off every figure
};

struct WindowFigures {
    double begin = 0.0, end = 0.0; // show seconds
    int grabbed = 0;               // pictures grabbed while this stretch of music was heard
    int dated = 0;                 // new pictures (first grabs) dated
    double median = 0.0, p10 = 0.0, p90 = 0.0; // picture minus sound of the new pictures, ms
    double within20 = 0.0;         // share of them within +-20 ms (0..1)
    double everyMedian = 0.0;      // median over every dated grab, held pictures again each time, ms
    int everyDated = 0;
    double picturesPerSecond = 0.0; // new pictures the screen showed per second of wall time
    StretchOffset stretch;          // the whole window's one offset (ms calibrated), where it was sought
};

struct RunFigures {
    std::vector<WindowFigures> windows;
    WindowFigures all; // the whole run
};

RunFigures summarise(const std::vector<GrabbedPicture>& grabs, const ReportSettings& settings);

// The table in Markdown, one row per window and one for the whole run.
void printTable(const RunFigures& figures);

// The first picture of each scene cut within the run (the scenes last 32,
// 32, 32, 32, 32, 64, 96 and 132 beats at 130 a minute), against the sound
// heard when it was grabbed: one line each.
void printCuts(const std::vector<GrabbedPicture>& grabs, const ReportSettings& settings);

// Whether a window dated too few of its new pictures one by one for their
// median to stand for it; its whole-stretch offset is judged instead.
bool tooFewDated(const WindowFigures& w);
// Whether a whole-stretch offset stands out of the random part clearly enough to be judged.
bool clearStretch(const StretchOffset& o);

// The goal: every window's median within +-10 ms, and 90 % of the dated new
// pictures within +-20 ms (judged where the run showed 30 new pictures a
// second or more; below, only printed). A window with too few pictures
// dated one by one is judged by its whole-stretch offset, and fails when that
// is not clear either. Returns true when met; says why not otherwise.
// A medianLimit above 0 judges only the medians, against that many ms.
bool checkGoal(const RunFigures& figures, std::string& why, double medianLimit = 0.0);
