// StopSignals.h -- SIGINT and SIGTERM as a request to stop.
//
// The handlers only record the signal; the show's loop and the frame tool
// look at it once a frame, end as they would on Escape (closing what they
// write), and exit with the usual status 128 + the signal's number.
#pragma once

void installStopSignals();
// The signal that asked to stop, or 0.
int stopSignal();
// The exit status for a stop by that signal (128 + its number).
int stopStatus();
