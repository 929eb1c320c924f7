// Configuring is idempotent: a second configure of a build folder writes the
// same build files, and leaves the time stamps of what it generates for the
// build alone, so the build that follows has nothing to do.
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Snapshot {
    std::map<std::string, std::string> contents;        // every file, by its path in the folder
    std::map<std::string, fs::file_time_type> generated; // generated/: sources and lists the build reads
};

Snapshot snapshot(const fs::path& folder)
{
    Snapshot shot;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        const std::string name = fs::relative(entry.path(), folder).string();
        // CMake's list of the files it read; the first configure also reads
        // its compiler checks.
        if (name == "CMakeFiles/Makefile.cmake" || name == "configure.log")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        shot.contents[name] = std::string(std::istreambuf_iterator<char>(in), {});
        if (name.rfind("generated/", 0) == 0)
            shot.generated[name] = entry.last_write_time();
    }
    return shot;
}

TEST(BuildConfigure, ASecondConfigureChangesNothing)
{
    const testsupport::TempFolder folder("configure");
    const std::string command = "'" QX_CMAKE_COMMAND "' -S '" QX_SOURCE_DIR "' -B '" + folder.path() +
                                "' -DCMAKE_BUILD_TYPE=RelWithDebInfo > '" + folder.file("configure.log") + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const Snapshot first = snapshot(folder.path());
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const Snapshot second = snapshot(folder.path());

    ASSERT_FALSE(first.generated.empty());
    EXPECT_EQ(first.generated, second.generated);
    ASSERT_EQ(first.contents.size(), second.contents.size());
    for (const auto& [name, text] : first.contents) {
        auto again = second.contents.find(name);
        ASSERT_NE(again, second.contents.end()) << name;
        EXPECT_TRUE(again->second == text) << name << " changed on the second configure";
    }
    // The FreeType users keep pkg-config's flags (libpng's folder among them).
    EXPECT_NE(second.contents.at("tools/imagekit/CMakeFiles/qx_imagekit.dir/flags.make").find("/usr/include/libpng16"),
              std::string::npos);
}

} // namespace
