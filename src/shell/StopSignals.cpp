// StopSignals.cpp -- recording the stop signals for the loops.
#include "shell/StopSignals.h"

#include "platform/sdl/StopRequest.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>

namespace {

void record(int signal)
{
    const int saved = errno;
    platform::requestStop(signal);
    // A reader that no longer reads would hold the last lines' writes for
    // ever: from now on a full pipe loses them instead (fstat and fcntl
    // are safe here). A terminal or a file never blocks for long.
    for (int fd : {1, 2}) {
        struct stat info;
        if (fstat(fd, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) {
            const int flags = fcntl(fd, F_GETFL);
            if (flags != -1)
                fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        }
    }
    errno = saved;
}

} // namespace

void installStopSignals()
{
    struct sigaction action {};
    action.sa_handler = record;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a call that blocks (a write to a terminal or pipe that
    // does not read, an open that waits for a peer) returns EINTR instead of
    // starting over, so the loops see the request. Reads and writes of
    // regular files are never interrupted; FFmpeg's file writes and the
    // sound and window libraries retry EINTR themselves.
    action.sa_flags = 0;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU})
        sigaction(signal, &action, nullptr);
    // A file-size limit (ulimit -f) makes the write that passes it fail with
    // EFBIG, which the writers report, instead of killing the program with
    // its temporary files left behind.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

int stopSignal()
{
    return platform::stopRequested();
}

int stopStatus()
{
    return 128 + platform::stopRequested();
}
