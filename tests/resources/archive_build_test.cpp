// The archive build is deterministic: packing the show's members again, and
// authoring the archive's own pictures again, gives the same bytes.
#include "support/TempFolder.h"
#include "support/TestArchive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Joins the listed paths, one per line in the file, into shell arguments. Single quotes keep a
// path with spaces in one piece. An unreadable list gives an empty string, which the caller must
// reject.
std::string registeredMemberFiles()
{
    std::ifstream in(QX_BUILD_DIR "/generated/member-files.txt");
    std::string files, line;
    while (std::getline(in, line))
        if (!line.empty())
            files += " '" + line + "'";
    return files;
}

TEST(ArchiveBuild, PackingTwiceGivesTheSameBytes)
{
    const std::string files = registeredMemberFiles();
    ASSERT_FALSE(files.empty());
    const testsupport::TempFolder folder("repack");
    const std::string out = folder.file("repack");
    // The runs differ just in their output names, ending in -0 and -1, so neither overwrites the
    // other.
    for (int run = 0; run < 2; ++run) {
        const std::string tag = out + "-" + std::to_string(run);
        // The folder macros must be string literals, because they are joined to their neighbours
        // at compile time.
        const std::string command = std::string("'" QX_BUILD_DIR "/packer' --list '" QX_SOURCE_DIR
                                                "/content/archive/members.txt' --archive '") +
                                    tag + ".qx7' --source '" + tag + ".cpp'" + files + " > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    const auto first = testsupport::readFileBytes(out + "-0.qx7");
    // Two empty results would compare equal, so emptiness is ruled out first.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, testsupport::readFileBytes(out + "-1.qx7"));
    // The repacked archive must also equal the one in the build folder, not merely its twin.
    EXPECT_EQ(first, testsupport::readFileBytes(QX_BUILD_DIR "/bzed.qx7"));
    EXPECT_EQ(testsupport::readFileBytes(out + "-0.cpp"), testsupport::readFileBytes(out + "-1.cpp"));
    EXPECT_EQ(testsupport::readFileBytes(out + "-0.cpp"),
              testsupport::readFileBytes(QX_BUILD_DIR "/generated/ArchiveDirectory.cpp"));
}

TEST(ArchiveBuild, ArchivePicturesAreAuthoredIdentically)
{
    const testsupport::TempFolder folder("archive-images");
    for (const char* picture : {"tamoload.png", "tamosquare.png", "gz.jpg"}) {
        std::string which = picture;
        // The tool takes the name without its extension: "gz.jpg" is requested as "gz", while the
        // output file keeps the full name.
        which = which.substr(0, which.find('.'));
        const std::string out = folder.file(picture);
        const std::string command = "'" QX_BUILD_DIR "/archive-images' " + which + " '" + out + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << picture;
        const auto again = testsupport::readFileBytes(out);
        std::remove(out.c_str());
        EXPECT_FALSE(again.empty()) << picture;
        EXPECT_EQ(again, testsupport::readFileBytes(std::string(QX_BUILD_DIR "/members/") + picture)) << picture;
    }
}

} // namespace
