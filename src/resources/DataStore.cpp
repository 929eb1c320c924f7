// DataStore.cpp -- raw member reads from the packed archive.
#include "resources/DataStore.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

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

void DataStore::noteUnreadable(const char* name)
{
    const std::string member = name ? name : "(no name)";
    if (std::find(unreadable->begin(), unreadable->end(), member) == unreadable->end())
        unreadable->push_back(member);
}

int DataStore::reportUnreadableMembers() const
{
    if (unreadable->empty())
        return 0;
    std::string names;
    for (const std::string& member : *unreadable)
        names += (names.empty() ? "" : ", ") + member;
    std::printf("data: %zu member%s could not be read: %s\n", unreadable->size(),
                unreadable->size() == 1 ? "" : "s", names.c_str());
    return int(unreadable->size());
}

namespace {

const char* kindOfFile(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "not a regular file";
}

// Opens the archive without waiting on it: opening a FIFO for reading
// blocks until a writer comes, and a FIFO or a device reads for ever; only
// a regular file is read. Null with `why` saying what is wrong.
FILE* openArchiveFile(const std::string& path, std::string& why)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = "cannot open \"" + path + "\": " + std::strerror(errno);
        return nullptr;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        why = "\"" + path + "\" is " + kindOfFile(status.st_mode) + ", not a file";
        close(fd);
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        why = "cannot open \"" + path + "\": " + std::strerror(errno);
        close(fd);
    }
    return file;
}

// A store for the archive check alone: it reads nothing.
class ArchiveProbe : public DataStore {
public:
    void* get(const char*) override { return nullptr; }
};

} // namespace

bool showArchiveReadable(std::string& why)
{
    return ArchiveProbe().archiveReadable(why);
}

bool DataStore::archiveReadable(std::string& why) const
{
    FILE* file = openArchiveFile(archivePath, why);
    if (!file)
        return false;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    // A folder opens on Linux but reads nothing.
    char probe;
    const bool reads = std::fseek(file, 0, SEEK_SET) == 0 && std::fread(&probe, 1, 1, file) == 1;
    std::fclose(file);
    long needed = 0;
    for (int i = 0; i < directory->count; ++i)
        needed = std::max(needed, long(directory->offsets[i]) + directory->packed[i]);
    if (size <= 0 || !reads) {
        why = "\"" + archivePath + "\" is empty or cannot be read";
        return false;
    }
    if (size < needed) {
        why = "\"" + archivePath + "\" is " + std::to_string(size) + " bytes, its members need " +
              std::to_string(needed);
        return false;
    }
    return true;
}

unsigned char* DataStore::loadRaw(const char* name)
{
    unsigned char* bytes = readMember(name);
    if (!bytes)
        noteUnreadable(name);
    return bytes;
}

unsigned char* DataStore::readMember(const char* name)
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

    std::string why;
    FILE* file = openArchiveFile(archivePath, why);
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
