// fuzz_3ds_target.cpp -- any bytes as a 3DS member, through the same check
// and lib3ds parse as the data store's load3ds, then evaluated.
//
// lib3ds keeps a process-wide text that grows with every parse failing
// inside it, until a later load aborts; the loader ends what a failed parse
// left open, and the target checks that nothing stays open after a load.
#include "resources/Memory3ds.h"

#include <lib3ds/file.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Every refused input prints "error reading".
    if (!std::freopen("/dev/null", "w", stdout))
        return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Lib3dsFile* file = read3dsFromMemory(data, size, "fuzz.3ds");
    if (lib3dsOpenChunkText() != 0)
        __builtin_trap();
    if (!file)
        return 0;
    for (float frame : {0.0f, 17.5f, 100.0f, -3.0f})
        lib3ds_file_eval(file, frame);
    lib3ds_file_free(file);
    return 0;
}
