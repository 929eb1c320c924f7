// PictureDelay.h -- how long a picture takes from the clock being read for
// it to being shown: the drawing of the frame and the buffer swap. The Demo
// dates its clock reading and takes scene time for the moment its picture
// will be shown, the reading plus the delay the last frames took; the main
// loop dates the end of the drawing, holds the swap until that moment when
// the drawing finished early, and dates the swap.
//
// The prediction is the median of the last few frames' own delays (drawing
// plus swap, the hold left out), which ignores a single long frame or two;
// when the last three frames all took far more or far less than that (a cut
// to a scene that costs more or less to draw), it is their median instead,
// so a change of frame rate is followed within three frames. A frame drawn faster than that
// is held, so it is shown at the moment it shows, not early; a slower one
// is shown as soon as it can be. Times are ShowClock wall seconds; nothing
// here reads a clock.
#pragma once

class PictureDelay {
public:
    static constexpr int kFrames = 15;         // frames the prediction looks at
    static constexpr double kLongest = 0.25;   // seconds: a longer delay (a stall) counts as this
    static constexpr int kRecent = 3;          // frames that show a change of frame rate
    static constexpr double kChange = 1.25;    // ... when each is this many times the median, or under its inverse

    // The clock was read, at `wallSeconds`, for the picture being drawn.
    void clockRead(double wallSeconds);
    // A clock reading waits for its picture to be shown.
    bool pending() const { return readAt >= 0.0; }
    // The picture is drawn (its drawing finished) at `wallSeconds`.
    void drawn(double wallSeconds);
    // Wall seconds to start the swap at, so that the picture is shown at the
    // moment predicted for it; below 0 when there is nothing to wait for
    // (no reading, or no drawing dated since it).
    double swapDue() const;
    // The swap starts (after any hold) at `wallSeconds`.
    void swapStarted(double wallSeconds);
    // The swap of that picture returned at `wallSeconds`: the picture is
    // shown. Without a clock reading since the last one it does nothing.
    void shown(double wallSeconds);
    // Seconds from reading the clock to the picture being shown: the median
    // of the last kFrames delays, or of the last kRecent where those all
    // changed; 0 before any was measured.
    double predicted() const;
    // The delay of the last picture shown (seconds), and how many were measured.
    double last() const { return count ? delays[(count - 1) % kFrames] : 0.0; }
    long measured() const { return count; }
    // Forgets every measure (tests).
    void reset();

private:
    static double medianOf(const double* values, long count);

    double readAt = -1.0;        // wall seconds of the clock reading not yet shown; < 0: none
    double drawnAt = -1.0;       // wall seconds its drawing finished; < 0: not dated
    double swapAt = -1.0;        // wall seconds its swap started; < 0: not dated
    double delays[kFrames] = {}; // seconds, the last ones measured, as a ring
    double swaps[kFrames] = {};  // seconds each of those frames' swap took (0 where not dated)
    long count = 0;              // delays measured
};

// The show's one: the Demo and the main loop share it.
PictureDelay& pictureDelay();
