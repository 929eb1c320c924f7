// StopSignals.cpp -- recording SIGINT and SIGTERM for the loops.
#include "shell/StopSignals.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t received = 0;

void record(int signal)
{
    received = signal;
}

} // namespace

void installStopSignals()
{
    struct sigaction action {};
    action.sa_handler = record;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int stopSignal()
{
    return received;
}

int stopStatus()
{
    return 128 + received;
}
