// DataStore3ds.cpp -- 3DS members into lib3ds file objects.
//
// lib3ds parses through an I/O object of callbacks; here they run over the
// member's bytes in memory. lib3ds trusts what a file says in two ways that
// matter: it indexes point and face arrays with indices read from the file,
// and it walks chunk lists by their sizes (a chunk of size 0 never ends the
// walk). So, before lib3ds sees a member:
//  - checkChunks walks the chunk tree: every chunk of a list lies inside its
//    parent and is at least a header long, mesh face corners and material
//    face lists index existing points and faces, track key counts fit their
//    chunks; a member that fails is reported as unreadable;
//  - the reader never leaves the buffer: bytes past the end, or past a
//    generous read budget, read as 0x7F, so any chunk size made of them
//    jumps beyond every list end, and the file counts as unreadable.
#include "resources/DataStore.h"

#include <lib3ds/file.h>
#include <lib3ds/io.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// A well-formed file is read a few times over at most (chunk headers are
// read twice); a parse reading more than this many times its size is stuck.
constexpr long kReadBudgetFactor = 16;
constexpr long kReadBudgetSlack = 65536;
constexpr unsigned char kPastTheEnd = 0x7F;

struct MemoryCursor {
    long size;                   // bytes in the buffer
    long position;               // may lie anywhere; reads clamp it
    const unsigned char* buffer;
    long budget;                 // bytes lib3ds may still read
    bool failed;                 // a read left the buffer or the budget
};

Lib3dsBool memoryError(void* self)
{
    return static_cast<MemoryCursor*>(self)->failed ? LIB3DS_TRUE : LIB3DS_FALSE;
}

long memorySeek(void* self, long offset, Lib3dsIoSeek origin)
{
    auto* cursor = static_cast<MemoryCursor*>(self);
    switch (origin) {
    case LIB3DS_SEEK_SET:
        cursor->position = offset;
        break;
    case LIB3DS_SEEK_CUR:
        cursor->position += offset;
        break;
    case LIB3DS_SEEK_END:
        cursor->position = cursor->size + offset;
        break;
    }
    return 0;
}

long memoryTell(void* self)
{
    return static_cast<MemoryCursor*>(self)->position;
}

size_t memoryRead(void* self, void* out, size_t size)
{
    auto* cursor = static_cast<MemoryCursor*>(self);
    size_t available = 0;
    if (cursor->position >= 0 && cursor->position < cursor->size)
        available = size_t(cursor->size - cursor->position);
    if (cursor->budget < long(size))
        available = 0;
    size_t copied = size < available ? size : available;
    if (copied > 0)
        std::memcpy(out, cursor->buffer + cursor->position, copied);
    if (copied < size) {
        std::memset(static_cast<unsigned char*>(out) + copied, kPastTheEnd, size - copied);
        cursor->failed = true;
    }
    cursor->budget -= long(copied);
    cursor->position += long(size);
    return copied;
}

size_t memoryWrite(void*, const void*, size_t)
{
    return 0;
}

// Chunk ids the check descends into or looks inside.
enum : unsigned {
    kMain = 0x4D4D,
    kEditor = 0x3D3D,
    kNamedObject = 0x4000,
    kTriangleMesh = 0x4100,
    kPointArray = 0x4110,
    kFaceArray = 0x4120,
    kMaterialGroup = 0x4130,
    kKeyframer = 0xB000,
    kFirstNodeTag = 0xB001,
    kLastNodeTag = 0xB007,
    kFirstTrack = 0xB020,
    kLastTrack = 0xB029,
};

struct ChunkChecker {
    const unsigned char* bytes;
    size_t size;

    unsigned word(size_t at) const { return bytes[at] | bytes[at + 1] << 8; }
    unsigned long dword(size_t at) const
    {
        return word(at) | static_cast<unsigned long>(word(at + 2)) << 16;
    }

    // The chunks in [begin, end): each one inside the range, none shorter
    // than its 6-byte header.
    bool list(size_t begin, size_t end) const
    {
        for (size_t at = begin; at < end;) {
            if (end - at < 6)
                return false;
            unsigned long length = dword(at + 2);
            if (length < 6 || length > end - at)
                return false;
            if (!chunk(word(at), at + 6, at + length))
                return false;
            at += length;
        }
        return true;
    }

    bool chunk(unsigned id, size_t begin, size_t end) const
    {
        if (id == kMain || id == kEditor || id == kKeyframer ||
            (id >= kFirstNodeTag && id <= kLastNodeTag))
            return list(begin, end);
        if (id == kNamedObject) {
            const void* nul = std::memchr(bytes + begin, 0, end - begin);
            if (!nul)
                return false;
            return list(static_cast<const unsigned char*>(nul) - bytes + 1, end);
        }
        if (id == kTriangleMesh)
            return list(begin, end) && mesh(begin, end);
        if (id >= kFirstTrack && id <= kLastTrack) {
            // flags, two reserved words, key count, then keys of at least a
            // frame number and a flag word each.
            if (end - begin < 14)
                return false;
            return dword(begin + 10) <= (end - begin - 14) / 6;
        }
        return true;
    }

    // A mesh's lists after the chunk walk: counts that fit their chunks,
    // corners and material faces that exist.
    bool mesh(size_t begin, size_t end) const
    {
        unsigned long points = 0;
        for (size_t at = begin; at < end; at += dword(at + 2))
            if (word(at) == kPointArray) {
                if (dword(at + 2) < 8)
                    return false;
                points = word(at + 6);
                if (2 + points * 12 > dword(at + 2) - 6)
                    return false;
            }
        for (size_t at = begin; at < end; at += dword(at + 2)) {
            if (word(at) != kFaceArray)
                continue;
            size_t body = at + 6, stop = at + dword(at + 2);
            if (stop - body < 2)
                return false;
            unsigned long faces = word(body);
            size_t subchunks = body + 2 + faces * 8;
            if (subchunks > stop)
                return false;
            for (unsigned long f = 0; f < faces; ++f)
                for (int corner = 0; corner < 3; ++corner)
                    if (word(body + 2 + f * 8 + corner * 2) >= points)
                        return false;
            if (!list(subchunks, stop) || !materialGroups(subchunks, stop, faces))
                return false;
        }
        return true;
    }

    bool materialGroups(size_t begin, size_t end, unsigned long faces) const
    {
        for (size_t at = begin; at < end; at += dword(at + 2)) {
            if (word(at) != kMaterialGroup)
                continue;
            size_t body = at + 6, stop = at + dword(at + 2);
            const void* nul = std::memchr(bytes + body, 0, stop - body);
            if (!nul)
                return false;
            size_t count = static_cast<const unsigned char*>(nul) - bytes + 1;
            if (stop - count < 2)
                return false;
            unsigned long listed = word(count);
            if (2 + listed * 2 > stop - count)
                return false;
            for (unsigned long i = 0; i < listed; ++i)
                if (word(count + 2 + i * 2) >= faces)
                    return false;
        }
        return true;
    }
};

bool checkChunks(const unsigned char* bytes, size_t size)
{
    return ChunkChecker{bytes, size}.list(0, size);
}

} // namespace

Lib3dsFile* DataStore::load3ds(const char* name)
{
    std::unique_ptr<unsigned char[]> buffer(loadRaw(name));
    if (!buffer)
        return nullptr;
    const long size = unpackedSize(name);
    if (!checkChunks(buffer.get(), size_t(size))) {
        std::printf("error reading %s\n", name);
        return nullptr;
    }
    MemoryCursor cursor{size, 0, buffer.get(), size * kReadBudgetFactor + kReadBudgetSlack,
                        false};
    Lib3dsIo* io = lib3ds_io_new(&cursor, memoryError, memorySeek, memoryTell, memoryRead,
                                 memoryWrite);
    if (!io)
        return nullptr;
    Lib3dsFile* file = lib3ds_file_new();
    if (!file) {
        lib3ds_io_free(io);
        return nullptr;
    }
    // A parse that left the buffer or its budget read made-up bytes.
    if (!lib3ds_file_read(file, io) || cursor.failed) {
        std::printf("error reading %s\n", name);
        lib3ds_file_free(file);
        lib3ds_io_free(io);
        return nullptr;
    }
    lib3ds_io_free(io);
    return file;
}
