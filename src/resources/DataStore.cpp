// DataStore.cpp -- raw member reads from the packed archive.
#include "resources/DataStore.h"

#include <zlib.h>

#include <cstdio>
#include <memory>
#include <strings.h>

DataStore::DataStore() : DataStore("bzed.qx7", builtInArchiveDirectory())
{
}

DataStore::DataStore(const std::string& path, const ArchiveDirectory& table)
    : archivePath(path), directory(&table)
{
}

DataStore::~DataStore() = default;

namespace {

int findMember(const ArchiveDirectory& directory, const char* name)
{
    if (!name)
        return -1;
    for (int i = 0; i < directory.count; ++i)
        if (strcasecmp(directory.names[i], name) == 0)
            return i;
    return -1;
}

} // namespace

int DataStore::unpackedSize(const char* name)
{
    int index = findMember(*directory, name);
    return index < 0 ? 0 : directory->unpacked[index];
}

unsigned char* DataStore::loadRaw(const char* name)
{
    int index = findMember(*directory, name);
    if (index < 0)
        return nullptr;
    const long offset = directory->offsets[index];
    const int packedSize = directory->packed[index];
    const int unpackedSize = directory->unpacked[index];
    // zlib cannot inflate to more than about 1032 times its input: a larger
    // size in the directory is damage, and must not size a buffer.
    const bool plausible = long(unpackedSize) <= long(packedSize) * 1032L + 64;
    if (offset < 0 || packedSize < 0 || unpackedSize < 0 || !plausible) {
        std::printf("error unpacking %s\n", name);
        return nullptr;
    }

    FILE* file = std::fopen(archivePath.c_str(), "rb");
    if (!file) {
        std::printf("cannot find %s\n", archivePath.c_str());
        return nullptr;
    }
    // A member reaching past the end of the archive is corrupt; checking the
    // file size first also keeps a damaged directory from sizing a buffer.
    std::unique_ptr<unsigned char[]> packed;
    bool complete = std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) >= offset + packedSize &&
                    std::fseek(file, offset, SEEK_SET) == 0;
    if (complete) {
        packed.reset(new unsigned char[packedSize > 0 ? packedSize : 1]);
        complete = std::fread(packed.get(), 1, packedSize, file) == size_t(packedSize);
    }
    std::fclose(file);

    // A short archive or a member inflating to another size is corrupt.
    std::unique_ptr<unsigned char[]> unpacked;
    uLongf produced = uLongf(unpackedSize);
    if (complete) {
        unpacked.reset(new unsigned char[size_t(unpackedSize) + 1]);
        complete = uncompress(unpacked.get(), &produced, packed.get(), uLong(packedSize)) == Z_OK &&
                   produced == uLongf(unpackedSize);
    }
    if (!complete) {
        std::printf("error unpacking %s\n", name);
        return nullptr;
    }
    unpacked[unpackedSize] = 0;
    return unpacked.release();
}
