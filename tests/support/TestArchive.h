// TestArchive.h -- a small archive of the tests' own, packed by the packer
// library into a private temporary folder, with its directory and a data
// store reading it.
#pragma once

#include "Packer.h"
#include "resources/ArchiveDirectory.h"
#include "resources/DataStore.h"
#include "support/TempFolder.h"

#include <string>
#include <vector>

namespace testsupport {

class TestArchive {
public:
    explicit TestArchive(const std::vector<packer::Member>& members);
    ~TestArchive(); // removes the archive and its folder
    TestArchive(const TestArchive&) = delete;
    TestArchive& operator=(const TestArchive&) = delete;

    // Writes `archive` again after a test changed its bytes or entries.
    void write();

    const std::string& path() const { return path_; }
    const ArchiveDirectory& directory() const { return directory_; }

    packer::Archive archive;

private:
    TempFolder folder_{"archive"};
    std::string path_;
    std::vector<const char*> names_;
    std::vector<int> offsets_, packed_, unpacked_;
    ArchiveDirectory directory_{};
};

// A data store over a test archive; the registry part stays empty.
class TestStore : public DataStore {
public:
    explicit TestStore(const TestArchive& archive) : DataStore(archive.path(), archive.directory()) {}
    TestStore(const std::string& path, const ArchiveDirectory& directory) : DataStore(path, directory) {}
    void* get(const char*) override { return nullptr; }
};

// A member from text or bytes.
packer::Member member(const std::string& name, const std::string& text);
packer::Member member(const std::string& name, const std::vector<unsigned char>& bytes);

// Reads a whole file (empty when missing).
std::vector<unsigned char> readFileBytes(const std::string& path);

} // namespace testsupport
