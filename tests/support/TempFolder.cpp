// TempFolder.cpp -- mkdtemp to make, std::filesystem to remove.
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace testsupport {

std::string temporaryRoot()
{
    const char* root = std::getenv("TMPDIR");
    std::string path = root && *root ? root : "/tmp";
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

TempFolder::TempFolder(const std::string& name)
{
    std::string pattern = temporaryRoot() + "/quorvex-" + name + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    made_ = mkdtemp(buffer.data()) != nullptr;
    // Without the folder the test's writes fail where it cannot harm anything.
    path_ = made_ ? buffer.data() : pattern;
    if (!made_)
        ADD_FAILURE() << "cannot make a temporary folder " << pattern;
}

TempFolder::~TempFolder()
{
    if (!made_)
        return;
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

} // namespace testsupport
