// WebProcess.cpp -- the process's limits in the browser: the page's memory
// grows as the program asks (ALLOW_MEMORY_GROWTH); there is nothing to adapt.
#include "platform/sdl/ProcessLimits.h"

namespace platform {

void adaptToProcessLimits(const char*) {}

} // namespace platform
