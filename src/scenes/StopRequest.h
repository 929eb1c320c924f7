// StopRequest.h -- whether a signal has asked the programs to stop, for
// loops inside a frame or a loading step whose length comes from data (a
// settings file's counts): they cut their work short, and the loop between
// frames then ends the run as it does for any stop.
#pragma once

#include "platform/sdl/StopRequest.h"

inline bool stopRequested()
{
    return platform::stopRequested() != 0;
}
