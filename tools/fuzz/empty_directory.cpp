// empty_directory.cpp -- an empty built-in archive directory, for the fuzzing
// programs, which read no show data and must not build it.
#include "resources/ArchiveDirectory.h"

const ArchiveDirectory& builtInArchiveDirectory()
{
    static const ArchiveDirectory empty{0, nullptr, nullptr, nullptr, nullptr};
    return empty;
}
