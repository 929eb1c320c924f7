// Capture.h -- recording the show into "quorvex.avi" while it plays: the
// capture step the loop runs after each frame, with its rate limit, and the
// file's opening and closing.
//
// A frame is recorded when more than 1/fps s of show time has passed since
// the previous step finished, at most one per rendered frame; the time a
// step takes (reading the picture back, compressing, writing, opening the
// file) is set aside on the show's clock, so the recording does not slow the
// show's time down. The compressor is chosen by the environment variable
// QUORVEX_AVI_COMPRESSOR (platform/media/AviWriter.h names the choices).
#pragma once

#include "platform/media/AviWriter.h"

#include <string>
#include <vector>

struct ShellState;

struct CaptureState {
    std::string fileName = "quorvex.avi"; // in the working folder
    int fps = 20;                       // nominal rate of the file and of the capture
    bool fileOpen = false;              // the file was opened and the buffer allocated
    bool closed = false;                // a file was closed: it is never written again
    int width = 0, height = 0;          // the frames' size: the picture's when the file was opened
    std::vector<unsigned char> pixels;  // the read-back buffer, width x height x 4, with the file
    double lastCaptureEnd = -1.0;       // wall seconds at the end of the last step; < 0: none yet
    platform::AviWriter writer;

    // A capture that could not be written, or stopped part-way: said at
    // the end, and the run's exit status is 1.
    bool failed = false;
    std::string failure; // what went wrong

    // What the recording cost, for the line printed at the end.
    int recorded = 0;             // frames written
    double recordSeconds = 0.0;   // wall seconds the show waited for them (read-back, hand-over)
    double setAsideSeconds = 0.0; // wall seconds taken out of the frame clock, all steps
};

// Opens the capture file and allocates the read-back buffer (option m at
// start-up, or the first step after capture was switched on). A refused
// file is said once; capture then runs without writing anything.
void openCapture(ShellState& shell);
// The capture step, after the frame is drawn and before it is shown.
void captureStep(ShellState& shell);
// Finishes and releases the file when one is open, with a line saying what
// it holds -- or, when the capture failed, what went wrong and that the
// name keeps what it held before.
void closeCapture(ShellState& shell);
