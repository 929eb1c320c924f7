// SubmitFlush.cpp -- the periodic flush on a monotonic clock.
#include "platform/SubmitFlush.h"

#include <GL/gl.h>

#include <cstdlib>
#include <ctime>

namespace platform {

namespace {

double nowSeconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double readPeriod()
{
    // 0.5 - 1 ms of submission per flush measured best on llvmpipe: shorter
    // periods pay the driver's per-flush cost too often.
    const double kDefault = 0.00075;
    const char* text = std::getenv("QUORVEX_FLUSH_MS");
    if (!text || !*text)
        return kDefault;
    char* end = nullptr;
    double ms = std::strtod(text, &end);
    if (*end != '\0' || !(ms >= 0) || ms > 1000)
        return kDefault;
    return ms / 1000.0;
}

const double period = readPeriod();
double lastFlush = 0.0;
long flushes = 0;

} // namespace

void flushIfDue()
{
    if (period <= 0)
        return;
    const double now = nowSeconds();
    if (now - lastFlush < period)
        return;
    glFlush();
    lastFlush = now;
    ++flushes;
}

void noteFlushed()
{
    lastFlush = nowSeconds();
}

double flushPeriod()
{
    return period;
}

long periodicFlushes()
{
    return flushes;
}

} // namespace platform
