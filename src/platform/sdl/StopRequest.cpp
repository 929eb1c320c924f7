// StopRequest.cpp -- the stop request's one word.
#include "platform/sdl/StopRequest.h"

namespace platform {

namespace detail {
volatile std::sig_atomic_t stopSignalNumber = 0;
}

void requestStop(int signal)
{
    if (detail::stopSignalNumber == 0)
        detail::stopSignalNumber = signal;
}

} // namespace platform
