// TestArchive.cpp -- small archives for tests.
#include "model/TestArchive.h"

#include <zlib.h>

#include <cstdio>
#include <stdexcept>

namespace testsupport {

// Builds a packed archive in memory and writes its members back to back to a file. Adding a
// member, compressed or as given, ends in a rebuild of the directory, whose offsets are running
// sums of the stored sizes, so a file matches the directory when it is written after the last
// addition. The directory points into this object's own vectors.
void TestArchive::add(const std::string& name, const std::vector<unsigned char>& bytes)
{
    uLongf size = compressBound(bytes.size());
    std::vector<unsigned char> stream(size);
    if (compress(stream.data(), &size, bytes.data(), bytes.size()) != Z_OK)
        throw std::runtime_error("test archive: compress failed");
    // compress replaces the worst-case bound in size with the real length; without the cut, the
    // slack would be stored as member data.
    stream.resize(size);
    addStored(name, stream, int(bytes.size()));
}

void TestArchive::addStored(const std::string& name, const std::vector<unsigned char>& stored,
                            int unpackedSize)
{
    nameStrings.push_back(name);
    streams.push_back(stored);
    unpacked.push_back(unpackedSize);
    rebuildTable();
}

void TestArchive::rebuildTable()
{
    // The name pointers are taken again too, because growing nameStrings can move the characters
    // of short names.
    names.clear();
    offsets.clear();
    packed.clear();
    int offset = 0;
    for (size_t i = 0; i < streams.size(); ++i) {
        names.push_back(nameStrings[i].c_str());
        // Stored sizes of 10 and 7 give offsets 0 and 10.
        offsets.push_back(offset);
        packed.push_back(int(streams[i].size()));
        offset += int(streams[i].size());
    }
    table = {int(streams.size()), names.data(), offsets.data(), packed.data(), unpacked.data()};
}

void TestArchive::write(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw std::runtime_error("test archive: cannot write " + path);
    for (const auto& stream : streams)
        std::fwrite(stream.data(), 1, stream.size(), file);
    std::fclose(file);
}

} // namespace testsupport
