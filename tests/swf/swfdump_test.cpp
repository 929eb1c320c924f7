// swfdump: what content authors see of their files, and its refusals.
#include "SwfTestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace swftest;

namespace {

// The printed text, with standard error mixed in, and the exit code. The status stays -1 if the
// program could not be started.
struct DumpRun {
    std::string out;
    int status;
};

// Writes the bytes to a temporary file, runs swfdump on it and collects the output. pclose waits
// for the program to finish, so the file is removed only after it has been read. Lines longer than
// the buffer arrive in pieces and are joined again.
DumpRun dump(const Bytes& file)
{
    // One name per process: CTest runs the tests in parallel.
    const std::string path = testing::TempDir() + "swfdump_test_" + std::to_string(getpid()) + ".swf";
    FILE* f = std::fopen(path.c_str(), "wb");
    // An empty vector's data() may be null, which fwrite must not get.
    if (!file.empty())
        std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    DumpRun run{"", -1};
    FILE* p = popen((std::string(QX_BUILD_DIR) + "/swfdump " + path + " 2>&1").c_str(), "r");
    char line[512];
    while (p && std::fgets(line, sizeof line, p))
        run.out += line;
    if (p)
        run.status = WEXITSTATUS(pclose(p));
    std::remove(path.c_str());
    return run;
}

TEST(SwfDump, PrintsWhatThePlayerReads)
{
    TagStream tags;
    tags.defineShape(3, whiteBox(1));
    // The player has no use for tag 9, so it must turn up in the list of skipped tags.
    tags.tag(9, {0, 0, 0});
    // Character, matrix and colour transform are present, flag bits 2, 4 and 8, which is the 0x0e
    // in the output.
    tags.placeObject2(1, 1, translation(200, 100), tint(1, 1, 1, 0.5));
    tags.doAction(swfauthor::Actions().getUrl("", "white,1"));
    tags.showFrame();
    tags.removeObject2(1);
    tags.showFrame();
    tags.end();
    const Bytes file = fileOf(tags, 2);
    const DumpRun run = dump(file);
    EXPECT_EQ(run.status, 0);
    for (const char* expected :
         {"size 640 x 480 pixels, frame rate 25, frame count 2\n", "frames read: 3\n", "frame 0:\n",
          "  place2 depth 1 character 1 flags 0x0e matrix [1.0000 0.0000 0.0000 1.0000 | 200 100 twips]",
          "  command \"white\" \"1\"\n", "frame 1:\n  remove depth 1\n", "characters: 1\n",
          "  1 shape: bounds (0, 0)-(20, 10) px, colour (1.000 1.000 1.000 1.000)", "tags skipped: 9 (x1)\n"})
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\nin:\n" << run.out;
    EXPECT_EQ(run.out.find("stopped early"), std::string::npos);

    // Three bytes take away the two-byte End tag and half of the last ShowFrame. One whole
    // ShowFrame remains, hence two frames, and the exit code is still 0.
    const DumpRun cut = dump(Bytes(file.begin(), file.end() - 3));
    EXPECT_EQ(cut.status, 0);
    EXPECT_NE(cut.out.find("reading stopped early: "), std::string::npos) << cut.out;
    EXPECT_NE(cut.out.find("frames read: 2\n"), std::string::npos) << cut.out;
}

TEST(SwfDump, RefusesAnythingElse)
{
    TagStream tags;
    tags.end();
    Bytes compressed = fileOf(tags);
    compressed[0] = 'C';
    Bytes tooShortLength = fileOf(tags);
    // A length of 8 covers only the signature, version and length field itself.
    tooShortLength[4] = 8;
    for (const Bytes& file : {compressed, tooShortLength, Bytes{'F', 'W'}, Bytes()}) {
        const DumpRun run = dump(file);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.out.find("not an uncompressed SWF"), std::string::npos) << run.out;
    }
}

} // namespace
