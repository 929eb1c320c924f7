// StandardStreams.h -- the programs' standard descriptors and output.
//
// A program started with a standard descriptor closed (`>&-`) would hand
// that number to the next file it opens: a lock file or a video as standard
// output, and every progress line written into it. The descriptors are
// taken first, on /dev/null. A standard output that cannot take the lines
// (a full device) is said on standard error at the end, and fails the run.
#pragma once

namespace platform {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Call it
// first in main, before anything opens a file.
void reserveStandardStreams();

// Flushes standard output. False, with one line on standard error naming
// `program`, when some of what was printed could not be written.
bool standardOutputWritten(const char* program);

} // namespace platform
