// ArchiveDirectory.h -- the table of members of the packed archive.
// The table is generated with the archive at build time and compiled into the
// programs; tests build their own tables for their own small archives.
#pragma once

struct ArchiveDirectory {
    int count;                // number of members
    const char* const* names; // member names, matched ignoring ASCII case
    const int* offsets;       // byte offset of each zlib stream in the archive
    const int* packed;        // compressed size in bytes
    const int* unpacked;      // size after inflating, in bytes
};

// The directory of the show's own archive, "bzed.qx7".
const ArchiveDirectory& builtInArchiveDirectory();
