// Packer.h -- builds the packed archive and the directory the programs compile in.
//
// The archive is the members' zlib streams (zlib's one-shot `compress`) back
// to back, no header, in the order of the member list; the directory (name,
// offset, packed size, unpacked size) goes into a generated C++ source that
// defines builtInArchiveDirectory(). Same inputs give the same bytes.
#pragma once

#include <string>
#include <vector>

namespace packer {

struct Member {
    std::string name;                 // exact member name, case kept
    std::vector<unsigned char> bytes; // unpacked contents
};

struct Entry {
    std::string name;
    int offset;   // byte offset of the stream in the archive
    int packed;   // stream size in bytes
    int unpacked; // contents size in bytes
};

struct Archive {
    std::vector<unsigned char> bytes;
    std::vector<Entry> entries;
};

// Reads a member list: one name a line; blank lines and lines starting with
// '#' are skipped. False with a message on a missing file, a repeated name,
// or two names that differ only in case (the show looks members up ignoring
// case, so the second could never be read).
bool readNameList(const std::string& path, std::vector<std::string>& names, std::string& error);

// Orders member files by the list: each file's base name must be on the list
// (exact spelling); names of the list with no file are left out.
bool orderFiles(const std::vector<std::string>& names, const std::vector<std::string>& files,
                std::vector<std::string>& ordered, std::string& error);

// Reads a whole regular file; a folder or another kind of file is refused
// with a message.
bool readFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error);
// Writes a whole file.
bool writeFile(const std::string& path, const void* data, size_t size, std::string& error);

// Compresses the members in the given order into one archive; refuses two
// members whose names are equal ignoring case.
bool pack(const std::vector<Member>& members, Archive& archive, std::string& error);

// The C++ source that defines builtInArchiveDirectory() for this archive.
std::string directorySource(const Archive& archive);

} // namespace packer
