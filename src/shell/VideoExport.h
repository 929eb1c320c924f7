// VideoExport.h -- the frame tool's --video: the show rendered offline on the
// fixed step 1/fps into a video file with its soundtrack.
//
// Frame n is the picture at timeline time start + n / fps (start: the
// beginning of the scene played first); the sound begins at the soundtrack's
// sample for that same start, so picture and sound are in step to the
// sample. The video ends with the show (or at --until). A progress bar goes
// to the terminal; the same arguments always give the same bytes.
#pragma once

#include <string>

class Demo;
struct FrameToolOptions;
struct ShellState;

// Renders and writes the video `options.video` after the start-up has run.
// The file appears under its name only when it is finished and reads back
// whole; until then it is ".NAME.part" beside it, and a second export of
// the same name is refused while it is written. Returns the frame tool's
// exit status: 0 when the file was written whole, 1 when it could not be
// (what the name held before is then kept) or the show did not draw
// cleanly, 128 + the signal when a stop signal ended it (the file is then
// finished where it stopped and plays as far as it got). The soundtrack is
// read as the show reads it: a regular file of at most 256 MB.
int exportVideo(ShellState& shell, Demo& demo, const FrameToolOptions& options);

