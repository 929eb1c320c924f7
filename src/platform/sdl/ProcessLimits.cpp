// ProcessLimits.cpp -- fewer allocation arenas and a said crash under an
// address-space limit.
#include "platform/sdl/ProcessLimits.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

namespace {

char crashLine[256]; // written whole by the handler

// Runs as a signal handler, where only async-signal-safe calls are allowed: hence a plain write of
// ready text, and _exit, which skips exit handlers.
void sayCrash(int)
{
    ssize_t written = ::write(2, crashLine, std::strlen(crashLine));
    (void)written;
    _exit(1);
}

} // namespace

void adaptToProcessLimits(const char* program)
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return;
    mallopt(M_ARENA_MAX, 2);
    // Formatted before the handlers are installed, so the text is ready for them. The shift turns
    // bytes into whole MB: 2147483648 gives 2048.
    std::snprintf(crashLine, sizeof crashLine,
                  "%s: crashed: out of memory under the address-space limit of %llu MB (the GL driver needs more)\n",
                  program, static_cast<unsigned long long>(limit.rlim_cur >> 20));
    struct sigaction action {};
    action.sa_handler = sayCrash;
    sigemptyset(&action.sa_mask);
    // The handler is removed as it is entered, so the same signal next meets the default action.
    action.sa_flags = SA_RESETHAND;
    for (int signal : {SIGSEGV, SIGBUS, SIGABRT})
        sigaction(signal, &action, nullptr);
}

} // namespace platform
