// TestArchive.cpp -- temporary packed archives for the data store tests.
#include "support/TestArchive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace testsupport {

// Packs the members in memory, writes the archive into a private temporary folder and describes
// its entries in parallel arrays. The directory points into those arrays, and the names point into
// the strings of archive.entries, so changing the entries calls for another write(). A failed pack
// or write is reported as a test failure, but construction carries on.
TestArchive::TestArchive(const std::vector<packer::Member>& members)
{
    path_ = folder_.file("test.qx7");
    std::string error;
    if (!packer::pack(members, archive, error))
        ADD_FAILURE() << "test archive: " << error;
    write();
}

TestArchive::~TestArchive() = default;

void TestArchive::write()
{
    std::string error;
    if (!packer::writeFile(path_, archive.bytes.data(), archive.bytes.size(), error))
        ADD_FAILURE() << "test archive: " << error;
    // Emptied first, so that a repeated write() does not list the entries twice.
    names_.clear();
    offsets_.clear();
    packed_.clear();
    unpacked_.clear();
    for (const packer::Entry& e : archive.entries) {
        names_.push_back(e.name.c_str());
        offsets_.push_back(e.offset);
        packed_.push_back(e.packed);
        unpacked_.push_back(e.unpacked);
    }
    // Filled in after the loop, because push_back may move the arrays these pointers refer to.
    directory_ = {int(names_.size()), names_.data(), offsets_.data(), packed_.data(), unpacked_.data()};
}

packer::Member member(const std::string& name, const std::string& text)
{
    // Only the text's own bytes go in, without a closing null.
    return {name, std::vector<unsigned char>(text.begin(), text.end())};
}

packer::Member member(const std::string& name, const std::vector<unsigned char>& bytes)
{
    return {name, bytes};
}

std::vector<unsigned char> readFileBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty result, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace testsupport
