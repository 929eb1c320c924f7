// The programs against a missing or damaged archive and against SIGINT and
// SIGTERM: a clear message, no hang, and an exit status a script can read.
#include "resources/ArchiveDirectory.h"
#include "support/FrameRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using testsupport::freshFolder;

struct ProgramRun {
    int status = -1;
    std::string output;
};

// Runs a command in `folder` with its output captured.
ProgramRun runIn(const std::string& folder, const std::string& command)
{
    ProgramRun run;
    FILE* pipe = popen(("cd '" + folder + "' && " + command + " 2>&1").c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(BadData, WithoutAnArchiveThereIsNoShow)
{
    const std::string folder = freshFolder("no-archive");
    struct Case {
        const char* what;
        void (*prepare)(const std::string& folder);
        const char* says;
    };
    const Case cases[] = {
        {"missing", [](const std::string&) {}, "cannot open \"bzed.qx7\""},
        {"empty", [](const std::string& f) { writeAll(f + "/bzed.qx7", ""); }, "is empty"},
        {"cut short",
         [](const std::string& f) {
             const std::string whole = readAll(QX_BUILD_DIR "/bzed.qx7");
             writeAll(f + "/bzed.qx7", whole.substr(0, whole.size() / 2));
         },
         "its members need"},
        // Opening a FIFO for reading would wait for a writer, before any message.
        {"a FIFO",
         [](const std::string& f) {
             std::remove((f + "/bzed.qx7").c_str());
             mkfifo((f + "/bzed.qx7").c_str(), 0600);
         },
         "is a FIFO, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare(folder);
        for (const char* program : {"/quorvex /w", "/quorvex-frames --at 1"}) {
            ProgramRun run = runIn(folder, std::string(QX_BUILD_DIR) + program);
            EXPECT_EQ(run.status, 1) << program << "\n" << run.output;
            EXPECT_NE(run.output.find("there is no show without its data"), std::string::npos) << run.output;
            EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
            EXPECT_EQ(run.output.find("success"), std::string::npos) << "a window opened: " << run.output;
        }
    }
}

// One damaged member: its own message, the show goes on, the end of loading
// names it, and the run ends with status 1.
TEST(BadData, ADamagedMemberIsNamedAndTheRunFails)
{
    const ArchiveDirectory& directory = builtInArchiveDirectory();
    int mask = -1;
    for (int i = 0; i < directory.count; ++i)
        if (std::strcmp(directory.names[i], "tvmask2.jpg") == 0)
            mask = i;
    ASSERT_GE(mask, 0);
    std::string archive = readAll(QX_BUILD_DIR "/bzed.qx7");
    for (int i = 8; i < directory.packed[mask]; i += 5)
        archive[directory.offsets[mask] + i] ^= 0x5a;
    const std::string folder = freshFolder("damaged");
    writeAll(folder + "/bzed.qx7", archive);

    ProgramRun run = runIn(folder, QX_BUILD_DIR "/quorvex-frames --at 1 --out .");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("error unpacking tvmask2.jpg"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("data: 1 member could not be read: tvmask2.jpg\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("wrote ./1.000.png"), std::string::npos) << "the show went on: " << run.output;
}

// Starts a program from the build folder; its output goes to `log`.
pid_t start(const std::vector<std::string>& arguments, const std::string& log)
{
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t pid = -1;
    if (chdir(QX_BUILD_DIR) != 0 || posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

// Waits for `text` in the log, at most `seconds`.
bool waitForText(const std::string& log, const std::string& text, int seconds)
{
    for (int i = 0; i < seconds * 10; ++i) {
        if (readAll(log).find(text) != std::string::npos)
            return true;
        usleep(100000);
    }
    return false;
}

// Both programs end on SIGINT and SIGTERM with 128 + the signal's number,
// mid-show; the guard only keeps a program that ignores them from running on.
TEST(BadData, SignalsStopTheShowWithTheirStatus)
{
    const std::string folder = freshFolder("signals");
    struct Case {
        std::vector<std::string> program;
        const char* playing; // printed once frames are being drawn
        int signal;
    };
    const Case cases[] = {
        {{"./quorvex-frames", "--step", "0.02", "--out", folder}, "quorvex-frames: wrote", SIGTERM},
        {{"./quorvex-frames", "--step", "0.02", "--out", folder}, "quorvex-frames: wrote", SIGINT},
        {{"./quorvex", "/w", "/s7"}, "success", SIGINT},
        {{"./quorvex", "/w", "/s7"}, "success", SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program[0] + " " + std::to_string(c.signal));
#if defined(__SANITIZE_ADDRESS__)
        // The show tears its window down, and LeakSanitizer then reports the
        // unloaded GL driver's own allocations and sets the exit status.
        if (c.program[0] == "./quorvex")
            continue;
#endif
        std::vector<std::string> program = c.program;
        if (program[0] == "./quorvex-frames")
            program.insert(program.end(), {"--every", "1"});
        const std::string log = folder + "/run.log";
        pid_t pid = start(program, log);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(waitForText(log, c.playing, 120)) << readAll(log);
        sleep(1);
        kill(pid, c.signal);
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 300 && !ended; ++i) {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!ended)
                usleep(100000);
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        EXPECT_TRUE(ended) << "still running 30 s after the signal: " << readAll(log);
        ASSERT_TRUE(WIFEXITED(status)) << readAll(log);
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal) << readAll(log);
    }
}

} // namespace
