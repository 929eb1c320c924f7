// TempFolder.h -- a private folder in the system's temporary folder ($TMPDIR,
// else /tmp) for one test's files, removed with everything in it when the
// object goes, whether the test passed or failed.
#pragma once

#include <string>

namespace testsupport {

class TempFolder {
public:
    // Makes <temporary folder>/quorvex-<name>-XXXXXX.
    explicit TempFolder(const std::string& name);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // A file in the folder (it is not created).
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    bool made_ = false;
};

// $TMPDIR when set, else /tmp; no trailing slash.
std::string temporaryRoot();

} // namespace testsupport
