// ShowRates.h -- the show's own frame rate along its timeline, read from the
// "fps = N" lines it prints every 100 frames, and what it does to a grab.
//
// The grabber takes 60 pictures a second. Below 60 frames a second a new
// picture waits on average half a grab period (8.3 ms) for its first grab,
// and the calibration counts that. Above 60 every grab finds the newest
// picture, only half a frame old on average: the picture then reads early
// by the difference, 5 ms at 150 frames a second. That much is taken back.
#pragma once

#include <string>
#include <vector>

class ShowRates {
public:
    // Reads the show's log; the first line covers its first 100 frames from
    // show time `from`. False when the file cannot be read.
    bool read(const std::string& logPath, double from);
    // Milliseconds a picture at `showSeconds` reads early for the grabber's
    // sake (0 at 60 frames a second and below, or outside the lines).
    double earlyByMs(double showSeconds) const;
    size_t lines() const { return spans.size(); }

private:
    struct Span {
        double begin, end; // show seconds
        double fps;
    };
    std::vector<Span> spans;
};
