// ProcessLimits.h -- running within an address-space limit (ulimit -v).
//
// glibc gives every thread that allocates an arena of its own, reserving
// 64 MB or more of address space each; with llvmpipe's drawing threads (one
// a core) that alone passes a limit of a gigabyte or two, and the driver
// then fails inside itself -- a crash, or a frame that never finishes.
// Under a limit the arenas are kept to two, and what still fails is said.
#pragma once

namespace platform {

// Call first in main, before any thread starts. Under an address-space
// limit: at most two allocation arenas, and a crash inside the process
// (SIGSEGV, SIGBUS, SIGABRT) is said in one line naming the limit, with
// status 1, instead of dying without a word.
void adaptToProcessLimits(const char* program);

} // namespace platform
