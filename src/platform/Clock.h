// Clock.h -- the two clocks of the show: the high-resolution counter the
// sequencer bases scene time on, and a millisecond wall clock for the frame
// clock and the start-up pause. Both count wall time, never processor time.
#pragma once

#include <cstdint>

namespace platform {

uint64_t performanceCounter();
uint64_t performanceFrequency(); // counts per second
// A counter reading as seconds since the process started.
double counterSeconds(uint64_t counter);

} // namespace platform
