// StopRequest.h -- the process-wide request to stop: set by a signal handler
// (or by the shell when its output has gone away), read by every loop that
// should end early -- the show's frame loop, the loading steps, and long
// loops inside a frame whose length a data file decides.
//
// Reading it is one load of a volatile word, cheap enough for an inner loop.
#pragma once

#include <csignal>

namespace platform {

namespace detail {
extern volatile std::sig_atomic_t stopSignalNumber;
}

// Records `signal` as the reason to stop; the first one counts. Safe to
// call from a signal handler.
void requestStop(int signal);

// The signal that asked to stop, or 0 while nothing did.
inline int stopRequested()
{
    return detail::stopSignalNumber;
}

} // namespace platform
