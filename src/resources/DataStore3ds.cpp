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
//  - it also refuses what lib3ds cannot get through, since every parse that
//    fails inside lib3ds leaves lib3ds's chunk-level text longer until a
//    later load aborts the process: a first chunk that is not a 3DS file,
//    names longer than lib3ds's 64-byte fields, and key-frame nodes whose
//    parents form a cycle (lib3ds would recurse without end);
//  - the reader never leaves the buffer: bytes past the end, or past a
//    generous read budget, read as 0x7F, so any chunk size made of them
//    jumps beyond every list end, and the file counts as unreadable.
#include "resources/DataStore.h"
#include "resources/Memory3ds.h"

#include <lib3ds/chunk.h>
#include <lib3ds/file.h>
#include <lib3ds/io.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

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
    kLibrary = 0x3DAA,
    kProject = 0xC23D,
    kBitmap = 0x1100,
    kSpotProjector = 0x4627,
    kBoxMap = 0x4190,
    kMaterialName = 0xA000,
    kMapName = 0xA300,
    kNodeHeader = 0xB010,
    kInstanceName = 0xB011,
    kNodeId = 0xB030,
    kNoParent = 0xFFFF,
    kFlagList = 0x4111,
    kTexelList = 0x4140,
    kSmoothGroups = 0x4150,
    kMeshMatrix = 0x4160,
    kLight = 0x4600,
    kSpotlight = 0x4610,
    kCamera = 0x4700,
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

    // The file: its first chunk is one of the kinds lib3ds reads; what
    // follows it lib3ds never looks at.
    bool file() const
    {
        if (size < 6)
            return false;
        const unsigned id = word(0);
        const unsigned long length = dword(2);
        if (id != kMain && id != kLibrary && id != kProject && id != kEditor)
            return false;
        return length >= 6 && length <= size && chunk(id, 6, length);
    }

    // A NUL-terminated name at `at` that fits lib3ds's 64-byte fields and
    // the chunk; the offset after it, or 0.
    size_t name(size_t at, size_t end) const
    {
        const size_t room = end - at < 64 ? end - at : 64;
        const void* nul = std::memchr(bytes + at, 0, room);
        return nul ? size_t(static_cast<const unsigned char*>(nul) - bytes) + 1 : 0;
    }

    bool chunk(unsigned id, size_t begin, size_t end) const
    {
        if (id == kMain || id == kLibrary || id == kProject || id == kEditor)
            return list(begin, end);
        if (id == kKeyframer)
            return list(begin, end) && nodesFormATree(begin, end);
        if (id >= kFirstNodeTag && id <= kLastNodeTag)
            return list(begin, end);
        if (id == kNamedObject) {
            size_t after = name(begin, end);
            return after && list(after, end);
        }
        if (id == kMaterialName || id == kMapName || id == kNodeHeader || id == kInstanceName ||
            id == kBitmap || id == kSpotProjector)
            return name(begin, end) != 0;
        if (id == kBoxMap) {
            size_t at = begin;
            for (int side = 0; side < 6 && at; ++side)
                at = name(at, end);
            return at != 0;
        }
        if (id == kTriangleMesh)
            return list(begin, end) && mesh(begin, end);
        // Fixed fields before their subchunks: position, target, roll and
        // lens; a light's position; a spot's target, hotspot and falloff.
        if (id == kCamera)
            return end - begin >= 32;
        if (id == kLight)
            return end - begin >= 12 && list(begin + 12, end);
        if (id == kSpotlight)
            return end - begin >= 20;
        if (id >= kFirstTrack && id <= kLastTrack)
            return track(id, begin, end);
        return true;
    }

    // A key-frame track: flags, two reserved words, the key count, then the
    // keys, every one inside the chunk. lib3ds reads each key as it comes and
    // drops the half-read node when one runs out, so all must fit.
    bool track(unsigned id, size_t begin, size_t end) const
    {
        if (end - begin < 14)
            return false;
        const unsigned long keys = dword(begin + 10);
        // Value bytes after each key's spline parameters, by track kind.
        long value;
        switch (id) {
        case 0xB021: value = 16; break;                   // rotation: angle and axis
        case 0xB023: case 0xB024: case 0xB027: case 0xB028:
            value = 4; break;                             // one number
        case 0xB026: value = -1; break;                   // morph: an object name
        case 0xB029: value = 0; break;                    // hide: the key alone
        default: value = 12; break;                       // position, scale, colour
        }
        size_t at = begin + 14;
        for (unsigned long k = 0; k < keys; ++k) {
            // Frame number and flags; each of the five low flags adds one
            // spline parameter (tension, continuity, bias, ease to, ease from).
            if (end - at < 6)
                return false;
            const unsigned flags = word(at + 4);
            at += 6;
            for (int bit = 0; bit < 5; ++bit)
                if (flags & (1u << bit)) {
                    if (end - at < 4)
                        return false;
                    at += 4;
                }
            if (value < 0) {
                const size_t after = name(at, end);
                if (!after)
                    return false;
                at = after;
            } else {
                if (end - at < size_t(value))
                    return false;
                at += size_t(value);
            }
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
        // The other lists a mesh keeps: a count, then that many entries.
        for (size_t at = begin; at < end; at += dword(at + 2)) {
            const unsigned long body = dword(at + 2) - 6;
            const unsigned id = word(at);
            if ((id == kFlagList || id == kTexelList) && body < 2)
                return false;
            if (id == kFlagList && 2 + word(at + 6) * 2ul > body)
                return false;
            if (id == kTexelList && 2 + word(at + 6) * 8ul > body)
                return false;
            if (id == kMeshMatrix && body < 48)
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
            for (size_t in = subchunks; in < stop; in += dword(in + 2))
                if (word(in) == kSmoothGroups && dword(in + 2) - 6 < faces * 4)
                    return false;
        }
        return true;
    }

    // The key-frame nodes in [begin, end): each with its number and its
    // header (lib3ds takes 0 for a missing number or parent, which can make
    // a node its own parent), no number twice, and no chain of parents that
    // comes back to where it started.
    bool nodesFormATree(size_t begin, size_t end) const
    {
        std::map<unsigned, unsigned> parentOf;
        for (size_t at = begin; at < end; at += dword(at + 2)) {
            if (word(at) < kFirstNodeTag || word(at) > kLastNodeTag)
                continue;
            bool numbered = false, headed = false;
            unsigned id = 0, parent = 0;
            for (size_t in = at + 6, stop = at + dword(at + 2); in < stop; in += dword(in + 2)) {
                if (word(in) == kNodeId && dword(in + 2) >= 8) {
                    id = word(in + 6);
                    numbered = true;
                }
                if (word(in) == kNodeHeader) {
                    size_t after = name(in + 6, in + dword(in + 2));
                    if (!after || in + dword(in + 2) - after < 6)
                        return false;
                    parent = word(after + 4);
                    headed = true;
                }
            }
            if (!numbered || !headed || !parentOf.emplace(id, parent).second)
                return false;
        }
        for (const auto& node : parentOf) {
            unsigned at = node.first;
            for (size_t steps = 0; at != kNoParent; ++steps) {
                if (steps > parentOf.size())
                    return false;
                auto up = parentOf.find(at);
                if (up == parentOf.end())
                    break;
                at = up->second;
            }
        }
        return true;
    }

    bool materialGroups(size_t begin, size_t end, unsigned long faces) const
    {
        for (size_t at = begin; at < end; at += dword(at + 2)) {
            if (word(at) != kMaterialGroup)
                continue;
            size_t body = at + 6, stop = at + dword(at + 2);
            size_t count = name(body, stop);
            if (!count || stop - count < 2)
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
    return ChunkChecker{bytes, size}.file();
}

// lib3ds indents its chunk dump with a fixed 128-byte text that every chunk
// start lengthens by two blanks and every chunk end shortens again. A parse
// that fails inside lib3ds returns without the ends, so each failure leaves
// the text longer, and some later load writes past it and aborts. After a
// failed parse the indentation is read back (lib3ds prints it in front of
// a dump line, here into a pipe) and the open chunks are ended one by one.
int lib3dsChunkLevel()
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return 0;
    std::fflush(stdout);
    const int savedOut = dup(1);
    dup2(pipeEnds[1], 1);
    lib3ds_chunk_enable_dump(LIB3DS_TRUE, LIB3DS_FALSE);
    lib3ds_chunk_dump_info("|");
    lib3ds_chunk_enable_dump(LIB3DS_FALSE, LIB3DS_FALSE);
    std::fflush(stdout);
    dup2(savedOut, 1);
    close(savedOut);
    close(pipeEnds[1]);
    char line[512];
    const ssize_t got = read(pipeEnds[0], line, sizeof line);
    close(pipeEnds[0]);
    int blanks = 0;
    while (blanks < got && line[blanks] == ' ')
        ++blanks;
    return blanks < got && line[blanks] == '|' ? blanks : 0;
}

void endOpenLib3dsChunks(Lib3dsIo* io)
{
    Lib3dsChunk chunk{};
    for (int level = lib3dsChunkLevel(); level >= 2; level -= 2)
        lib3ds_chunk_read_end(&chunk, io);
}

} // namespace

int lib3dsOpenChunkText()
{
    return lib3dsChunkLevel();
}

Lib3dsFile* read3dsFromMemory(const unsigned char* bytes, size_t size, const char* name)
{
    if (!bytes || !checkChunks(bytes, size)) {
        std::printf("error reading %s\n", name);
        return nullptr;
    }
    MemoryCursor cursor{long(size), 0, bytes, long(size) * kReadBudgetFactor + kReadBudgetSlack, false};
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
    const bool parsed = lib3ds_file_read(file, io);
    if (!parsed)
        endOpenLib3dsChunks(io);
    if (!parsed || cursor.failed) {
        std::printf("error reading %s\n", name);
        lib3ds_file_free(file);
        lib3ds_io_free(io);
        return nullptr;
    }
    lib3ds_io_free(io);
    return file;
}

Lib3dsFile* DataStore::load3ds(const char* name)
{
    std::unique_ptr<unsigned char[]> buffer(loadRaw(name));
    if (!buffer)
        return nullptr;
    Lib3dsFile* file = read3dsFromMemory(buffer.get(), size_t(unpackedSize(name)), name);
    if (!file)
        noteUnreadable(name);
    return file;
}
