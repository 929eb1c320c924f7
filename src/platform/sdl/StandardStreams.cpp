// StandardStreams.cpp -- /dev/null on closed standard descriptors; the check
// that standard output took every line.
#include "platform/sdl/StandardStreams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

void reserveStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number: this one, as the lower ones are open.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            ::close(opened);
        }
    }
}

bool standardOutputWritten(const char* program)
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int why = errno;
    if (flushed && !std::ferror(stdout))
        return true;
    // The stream keeps no reason once the lines are dropped; a flush that
    // failed just now still has one.
    if (!flushed && why != 0)
        std::fprintf(stderr, "%s: cannot write to standard output: %s; lines were lost\n", program,
                     std::strerror(why));
    else
        std::fprintf(stderr, "%s: standard output did not take every line (a full device?); lines were lost\n",
                     program);
    return false;
}

} // namespace platform
