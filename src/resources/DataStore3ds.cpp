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
//    names longer than lib3ds's 64-byte fields, and key-frame nodes that
//    lib3ds would link without end (a node its own parent, as lib3ds
//    resolves numbers: NodeLinking). Nodes without number chunks (as some
//    exporters write them), numbers given twice and parent numbers that
//    point at each other are what lib3ds links into a tree, and load;
//  - the reader never leaves the buffer: bytes past the end, or past a
//    generous read budget, read as 0x7F, so any chunk size made of them
//    jumps beyond every list end, and the file counts as unreadable.
#include "resources/DataStore.h"
#include "resources/Memory3ds.h"

#include <lib3ds/chunk.h>
#include <lib3ds/file.h>
#include <lib3ds/io.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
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

// One key-frame node as lib3ds links it: its number, its parent's number
// (0xFFFF for none), its name (siblings are kept in name order), and the
// links lib3ds keeps (indices here, -1 for none).
struct LinkedNode {
    unsigned id = 0;
    unsigned parentId = 0;
    std::string name;
    int parent = -1, next = -1, children = -1;
};

// lib3ds's linking of the nodes as it reads them, step by step: each node
// goes under the first node in the tree (depth first) that carries its
// parent's number, or among the roots when there is none; then every root
// waiting for the new node's number is taken out and linked again. A node
// waiting for its own number is taken out and linked again for ever, and so
// is a root whose parent lies in its own subtree, which lib3ds takes out
// with it; lib3ds then recurses until its stack runs out. The same linking
// here, with a bound on its depth and its work, tells whether it ends.
class NodeLinking {
public:
    explicit NodeLinking(std::vector<LinkedNode> list) : nodes(std::move(list))
    {
        // A file that links well takes a few passes over the tree per node.
        const long n = long(nodes.size());
        work = 64 * n * n + 4096;
        depthLimit = int(std::min<long>(n + 2, 20000));
    }

    bool ends()
    {
        for (int i = 0; i < int(nodes.size()) && ok; ++i)
            link(i, 0);
        return ok;
    }

private:
    static constexpr unsigned kNone = 0xFFFF;
    std::vector<LinkedNode> nodes;
    int roots = -1;
    long work = 0;
    int depthLimit = 0;
    bool ok = true;

    bool spend()
    {
        if (--work < 0)
            ok = false;
        return ok;
    }

    // Depth first, siblings in order: what lib3ds's lookup by number finds.
    int find(int list, unsigned id)
    {
        for (int p = list; p >= 0 && spend(); p = nodes[p].next) {
            if (nodes[p].id == id)
                return p;
            const int below = find(nodes[p].children, id);
            if (below >= 0)
                return below;
        }
        return -1;
    }

    void unlink(int x)
    {
        int& head = nodes[x].parent >= 0 ? nodes[nodes[x].parent].children : roots;
        for (int p = -1, c = head; c >= 0 && spend(); p = c, c = nodes[c].next)
            if (c == x) {
                (p < 0 ? head : nodes[p].next) = nodes[c].next;
                return;
            }
    }

    void link(int x, int depth)
    {
        if (depth > depthLimit || !spend()) {
            ok = false;
            return;
        }
        LinkedNode& node = nodes[x];
        node.parent = node.parentId != kNone ? find(roots, node.parentId) : -1;
        int& head = node.parent >= 0 ? nodes[node.parent].children : roots;
        int p = -1, c = head;
        for (; c >= 0 && spend(); p = c, c = nodes[c].next)
            if (nodes[c].name.compare(node.name) > 0)
                break;
        node.next = c;
        (p < 0 ? head : nodes[p].next) = x;
        if (node.id == kNone)
            return;
        for (int r = roots, following; r >= 0 && ok; r = following) {
            following = nodes[r].next;
            if (nodes[r].parentId == node.id) {
                unlink(r);
                link(r, depth + 1);
            }
        }
    }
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

    // The key-frame nodes in [begin, end), as lib3ds links them while it
    // reads (see NodeLinking below): refused only when that linking would
    // never end. A node's number is its place among the node chunks unless
    // a number chunk gives another; a node without a header has the empty
    // name and parent 0. Number and header chunks too short for their fields
    // are damage (lib3ds would read the next chunk's bytes as them).
    bool nodesFormATree(size_t begin, size_t end) const
    {
        std::vector<LinkedNode> nodes;
        for (size_t at = begin; at < end; at += dword(at + 2)) {
            if (word(at) < kFirstNodeTag || word(at) > kLastNodeTag)
                continue;
            LinkedNode node;
            node.id = unsigned(nodes.size()) & 0xFFFF;
            for (size_t in = at + 6, stop = at + dword(at + 2); in < stop; in += dword(in + 2)) {
                if (word(in) == kNodeId) {
                    if (dword(in + 2) < 8)
                        return false;
                    node.id = word(in + 6);
                }
                if (word(in) == kNodeHeader) {
                    size_t after = name(in + 6, in + dword(in + 2));
                    if (!after || in + dword(in + 2) - after < 6)
                        return false;
                    node.name.assign(reinterpret_cast<const char*>(bytes + in + 6));
                    node.parentId = word(after + 4);
                }
            }
            nodes.push_back(node);
        }
        return NodeLinking(nodes).ends();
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
