// Clock.h -- the high-resolution counter under the show's one clock
// (timeline/ShowClock.h). It counts wall time, never processor time.
#pragma once

#include <cstdint>

namespace platform {

uint64_t performanceCounter();
uint64_t performanceFrequency(); // counts per second
// A counter reading as seconds since the process started.
double counterSeconds(uint64_t counter);

} // namespace platform
