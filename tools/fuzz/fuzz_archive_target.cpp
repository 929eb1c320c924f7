// fuzz_archive_target.cpp -- a damaged directory over a damaged archive:
// every member read and inflated through the data store.
//
// Input: one byte n (taken modulo 9), then n directory entries of three
// little-endian 32-bit numbers (offset, packed size, unpacked size) for the
// members "m0" ... "m7"; the rest of the bytes are the archive file.
#include "resources/DataStore.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <cstdio>
#include <string>

namespace {

class FuzzStore : public DataStore {
public:
    FuzzStore(const std::string& path, const ArchiveDirectory& directory) : DataStore(path, directory) {}
    void* get(const char*) override { return nullptr; }
};

std::string archivePath;

int number(const uint8_t* p)
{
    return int(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    archivePath = "/tmp/quorvex-fuzz-archive-" + std::to_string(getpid()) + ".qx7";
    if (!std::freopen("/dev/null", "w", stdout))
        return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const char* const names[8] = {"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7"};
    int offsets[8], packed[8], unpacked[8];
    int count = data[0] % 9;
    size_t at = 1;
    int entries = 0;
    for (; entries < count && at + 12 <= size; ++entries, at += 12) {
        offsets[entries] = number(data + at);
        packed[entries] = number(data + at + 4);
        unpacked[entries] = number(data + at + 8);
    }
    FILE* file = std::fopen(archivePath.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data + at, 1, size - at, file);
    std::fclose(file);

    const ArchiveDirectory directory{entries, names, offsets, packed, unpacked};
    FuzzStore store(archivePath, directory);
    for (const char* name : {"m0", "M1", "m2", "m3", "m4", "m5", "m6", "m7", "missing"}) {
        (void)store.unpackedSize(name);
        delete[] store.loadRaw(name);
    }
    std::remove(archivePath.c_str());
    return 0;
}
