// PictureDelay.h -- how long a picture takes from the clock being read for
// it to being shown: the drawing of the frame and the buffer swap. The main
// loop dates the end of every swap; the Demo dates its clock reading and
// takes scene time for the moment its picture will be shown, the reading
// plus the delay the last frames took.
//
// The prediction is the median of the last few frames: it follows a change
// of frame rate within a few frames and ignores a single long one. Times
// are ShowClock wall seconds; nothing here reads a clock.
#pragma once

class PictureDelay {
public:
    static constexpr int kFrames = 15;         // frames the prediction looks at
    static constexpr double kLongest = 0.25;   // seconds: a longer delay (a stall) counts as this

    // The clock was read, at `wallSeconds`, for the picture being drawn.
    void clockRead(double wallSeconds);
    // The swap of that picture returned at `wallSeconds`: the picture is
    // shown. Without a clock reading since the last one it does nothing.
    void shown(double wallSeconds);
    // Seconds from reading the clock to the picture being shown: the median
    // of the last kFrames delays, 0 before any was measured.
    double predicted() const;
    // The delay of the last picture shown (seconds), and how many were measured.
    double last() const { return count ? delays[(count - 1) % kFrames] : 0.0; }
    long measured() const { return count; }
    // Forgets every measure (tests).
    void reset();

private:
    double readAt = -1.0;        // wall seconds of the clock reading not yet shown; < 0: none
    double delays[kFrames] = {}; // seconds, the last ones measured, as a ring
    long count = 0;              // delays measured
};

// The show's one: the Demo and the main loop share it.
PictureDelay& pictureDelay();
