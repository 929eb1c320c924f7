// StopSignals.h -- the signals that ask the programs to stop: SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM and SIGXCPU (a CPU-time
// limit's first warning). SIGXFSZ (a file-size limit) is ignored: the write
// fails instead and is reported as a full disk is.
//
// The handlers only record the signal (platform/sdl/StopRequest.h); the show's
// loop, the frame tool and the loading steps look at it, end as they would
// on Escape (finishing what they write), and exit with the usual status
// 128 + the signal's number. SIGPIPE never kills: a write to a standard
// output that has gone away (`| head`) fails instead, and the run stops
// quietly at the next frame, its file finished.
#pragma once

void installStopSignals();
// The signal that asked to stop, or 0.
int stopSignal();
// The exit status for a stop by that signal (128 + its number).
int stopStatus();
