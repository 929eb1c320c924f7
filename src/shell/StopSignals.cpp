// StopSignals.cpp -- recording the stop signals for the loops.
#include "shell/StopSignals.h"

#include "platform/sdl/StopRequest.h"

#include <csignal>
#include <initializer_list>

namespace {

void record(int signal)
{
    platform::requestStop(signal);
}

} // namespace

void installStopSignals()
{
    struct sigaction action {};
    action.sa_handler = record;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls (a write of the encoder's thread, a read of
    // the data) carry on; the loops see the request between frames.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
        sigaction(signal, &action, nullptr);
}

int stopSignal()
{
    return platform::stopRequested();
}

int stopStatus()
{
    return 128 + platform::stopRequested();
}
