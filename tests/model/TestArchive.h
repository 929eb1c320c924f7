// TestArchive.h -- a small packed archive written by a test, and a data
// store that reads it.
//
// Members are compressed with zlib's compress and written back to back, the
// same layout as the show's archive; the directory lives in the object.
#pragma once

#include "resources/DataStore.h"

#include <string>
#include <vector>

namespace testsupport {

class TestArchive {
public:
    // Adds a member, compressed with zlib.
    void add(const std::string& name, const std::vector<unsigned char>& bytes);
    // Adds a member whose stored bytes are given as they are (corrupt members).
    void addStored(const std::string& name, const std::vector<unsigned char>& stored,
                   int unpackedSize);
    // Writes the archive to `path` (in the test's working folder).
    void write(const std::string& path);
    const ArchiveDirectory& directory() const { return table; }

private:
    void rebuildTable();

    std::vector<std::string> nameStrings;
    std::vector<std::vector<unsigned char>> streams;
    std::vector<const char*> names;
    std::vector<int> offsets, packed, unpacked;
    ArchiveDirectory table{0, nullptr, nullptr, nullptr, nullptr};
};

// A data store over a test archive; the registry part is not used.
class TestStore : public DataStore {
public:
    TestStore(const std::string& path, const ArchiveDirectory& directory)
        : DataStore(path, directory)
    {
    }
    void* get(const char*) override { return nullptr; }
};

} // namespace testsupport
