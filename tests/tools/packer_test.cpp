// The packer as the build runs it: what it cannot pack is a message and
// status 1, never an uncaught exception, and names the show could not tell
// apart (it finds members ignoring case) are refused.
#include "Packer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct PackerRun {
    // Stays -1 when the pipe could not be opened or the shell did not exit normally, so it matches
    // no status a case expects.
    int status = -1;
    std::string output;
};

// The arguments reach a shell unquoted, so spaces separate them. Folding stderr into stdout puts
// messages and normal output in the one string that the cases search.
PackerRun runPacker(const std::string& arguments)
{
    PackerRun run;
    FILE* pipe = popen((QX_BUILD_DIR "/packer " + arguments + " 2>&1").c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    // Reading to end of file before pclose keeps the packer from blocking on a full pipe or dying
    // on a closed one.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, n);
    const int status = pclose(pipe);
    // An abort gives -1 if the shell replaced itself with the packer, or 128 plus the signal
    // number (134 for SIGABRT) if it waited; neither equals 0 or 1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

void write(const std::string& path, const std::string& text)
{
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // packer run reads it.
    std::ofstream(path, std::ios::binary) << text;
}

TEST(Packer, RefusesWhatItCannotPackWithAMessage)
{
    // A writable array, because mkdtemp replaces the X's in place.
    char made[] = "/tmp/quorvex-packer-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string dir = made;
    // Three names count as members, the # line does not; packing two of them gives "2 of 3
    // members".
    write(dir + "/list.txt", "# members\na.cfg\nB.swf\nsub\n");
    write(dir + "/cased.txt", "a.cfg\nA.CFG\n");
    write(dir + "/a.cfg", "x = 1\n");
    write(dir + "/B.swf", "FWS");
    mkdir((dir + "/sub").c_str(), 0700);
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test
    // instead of failing it.
    mkfifo((dir + "/pipe.txt").c_str(), 0600);
    const std::string out = " --archive " + dir + "/out.qx7 --source " + dir + "/out.cpp ";

    struct Case {
        const char* what;
        std::string arguments;
        int status;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"good members", "--list " + dir + "/list.txt" + out + dir + "/a.cfg " + dir + "/B.swf", 0,
         "packer: 2 of 3 members"},
        {"a folder given as a member", "--list " + dir + "/list.txt" + out + dir + "/a.cfg " + dir + "/sub", 1,
         "packer: " + dir + "/sub is a folder, not a member file"},
        {"names that differ only in case", "--list " + dir + "/cased.txt" + out + dir + "/a.cfg", 1,
         "packer: members a.cfg and A.CFG in " + dir + "/cased.txt differ only in case"},
        {"a FIFO as the member list", "--list " + dir + "/pipe.txt" + out + dir + "/a.cfg", 1,
         "packer: cannot read member list: " + dir + "/pipe.txt is not a regular file"},
        {"a missing member file", "--list " + dir + "/list.txt" + out + dir + "/B.swf " + dir + "/a.cfg.gone", 1,
         "packer: member a.cfg.gone is not on the member list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PackerRun run = runPacker(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        // The C++ runtime's usual report of an uncaught exception starts with this word.
        EXPECT_EQ(run.output.find("terminate"), std::string::npos) << run.output;
    }

    // The library refuses the same pair when members are handed to it.
    packer::Archive archive;
    std::string error;
    EXPECT_FALSE(packer::pack({{"Plane.3DS", {1}}, {"plane.3ds", {2}}}, archive, error));
    EXPECT_NE(error.find("members Plane.3DS and plane.3ds differ only in case"), std::string::npos) << error;
    // The same stem with another extension is no clash: whole names are compared.
    EXPECT_TRUE(packer::pack({{"plane.3DS", {1}}, {"plane.swf", {2}}}, archive, error)) << error;

    for (const char* name : {"list.txt", "cased.txt", "a.cfg", "B.swf", "pipe.txt", "out.qx7", "out.cpp"})
        std::remove((dir + "/" + name).c_str());
    // rmdir removes only empty folders, so the files and sub go before dir.
    rmdir((dir + "/sub").c_str());
    rmdir(dir.c_str());
}

} // namespace
