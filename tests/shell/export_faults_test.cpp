// The frame tool's video export and the show's start as a user and a hostile
// environment try them: signals at every stage, a second writer of the same
// name, a write that fails part-way, names and times that cannot give a
// video, soundtracks that are not one, and no usable video driver. A good
// file under the name is never destroyed, a broken one never left, and every
// failure is a non-zero exit.
#include "support/FrameRun.h"
#include "support/MediaRead.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using testsupport::freshFolder;
using testsupport::MediaFile;
using testsupport::readMedia;

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// A test's folder, removed at the end whatever happened.
struct Folder {
    std::string path;
    explicit Folder(const std::string& name) : path(freshFolder(name))
    {
        // The programs run from here with the build's data beside them.
        for (const char* data : {"bzed.qx7", "quorvex.mp3"})
            symlink((std::string(QX_BUILD_DIR "/") + data).c_str(), (path + "/" + data).c_str());
    }
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
};

struct ProgramRun {
    int status = -1; // exit status; -1 when it did not exit by itself
    std::string output;
};

// A shell command in `folder`, output and errors together.
ProgramRun runIn(const std::string& folder, const std::string& command)
{
    ProgramRun run;
    const std::string line = "cd '" + folder + "' && LP_NUM_THREADS=${LP_NUM_THREADS:-4} " + command + " 2>&1";
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

const std::string kTool = QX_BUILD_DIR "/quorvex-frames";
// Two frames of the plane scene: a small good file to keep.
const std::string kShort = " --scene 1 --until 15 --fps 5 --video ";
// 253 frames of it: long enough to be stopped part-way.
const std::string kLong = " --scene 1 --until 40 --fps 10 --video ";

// Makes a good video under `name` in `folder`; its bytes.
std::string goodFile(const std::string& folder, const std::string& name)
{
    ProgramRun made = runIn(folder, kTool + kShort + name);
    EXPECT_EQ(made.status, 0) << made.output;
    return readAll(folder + "/" + name);
}

bool waitForText(const std::string& log, const std::string& text, int seconds)
{
    for (int i = 0; i < seconds * 20; ++i) {
        if (readAll(log).find(text) != std::string::npos)
            return true;
        usleep(50000);
    }
    return false;
}

// A stop signal, whenever it comes, leaves under the name either what was
// there (stopped while loading: no frame was drawn) or a finished video of
// the frames drawn up to the stop -- never a broken file, never the
// temporary one -- and the status is 128 + the signal. Standard output going
// away counts as SIGPIPE.
TEST(ExportFaults, AStopAtAnyStageLeavesTheOldFileOrAFinishedNewOne)
{
    Folder folder("export-stops");
    const std::string name = "show.mkv", path = folder.path + "/" + name;
    const std::string old = goodFile(folder.path, name);
    ASSERT_FALSE(old.empty());

    enum class When { loading, frames, outputGone };
    struct Case {
        int signal;
        When when;
    } cases[] = {
        {SIGHUP, When::frames},   {SIGPIPE, When::frames},  {SIGQUIT, When::frames},
        {SIGTERM, When::loading}, {SIGINT, When::loading},  {SIGHUP, When::loading},
        {SIGPIPE, When::outputGone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.signal) + (c.when == When::loading ? " while loading"
                                                 : c.when == When::frames ? " while writing frames"
                                                                          : " from a closed output"));
        std::ofstream(path, std::ios::binary) << old;
        int status = -1;
        std::string log = folder.path + "/export.log";
        if (c.when == When::outputGone) {
            // The reader goes at the first tenth; the tool's next line finds no one.
            ProgramRun run = runIn(folder.path, "bash -c \"" + kTool + kLong + name +
                                             " | grep -m1 -q '10%'; exit \\${PIPESTATUS[0]}\"");
            status = run.status;
            std::ofstream(log) << run.output;
        } else {
            std::vector<std::string> arguments = {kTool, "--scene", "1", "--until", "40", "--fps", "10", "--video", name};
            std::vector<char*> argv;
            for (std::string& a : arguments)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            posix_spawn_file_actions_t files;
            posix_spawn_file_actions_init(&files);
            posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2(&files, 1, 2);
            pid_t pid = -1;
            ASSERT_EQ(chdir(folder.path.c_str()), 0);
            ASSERT_EQ(posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ), 0);
            posix_spawn_file_actions_destroy(&files);
            // Loading begins with "success"; the frames with the progress lines.
            ASSERT_TRUE(waitForText(log, c.when == When::loading ? "success\n" : "10%", 120)) << readAll(log);
            kill(pid, c.signal);
            int raw = 0;
            waitpid(pid, &raw, 0);
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        }
        const std::string said = readAll(log);
#if defined(__SANITIZE_ADDRESS__)
        // Stopped while loading, the tool tears its window down, and
        // LeakSanitizer then reports the unloaded GL driver's own
        // allocations and sets the exit status; it still has to have ended.
        if (c.when == When::loading)
            EXPECT_NE(status, -1) << said;
        else
#endif
            EXPECT_EQ(status, 128 + c.signal) << said;
        EXPECT_FALSE(exists(folder.path + "/.show.mkv.part")) << said;
        if (c.when == When::loading) {
            EXPECT_NE(said.find("demo: loading stopped by signal " + std::to_string(c.signal)), std::string::npos)
                << said;
            EXPECT_TRUE(readAll(path) == old) << "the old file was replaced: " << said;
            continue;
        }
        MediaFile file = readMedia(path);
        ASSERT_TRUE(file.readable) << file.error << "\n" << said;
        const auto* video = file.first("video");
        ASSERT_TRUE(video);
        EXPECT_GT(video->frames, 20) << "a tenth of 253 frames at least";
        EXPECT_LT(video->frames, 253) << "it stopped part-way";
        const auto* audio = file.first("audio");
        ASSERT_TRUE(audio);
        EXPECT_NEAR(audio->duration, video->frames / 10.0, 0.1);
    }
}

// While one export writes a name, a second one is refused and touches
// nothing; a write that fails part-way (here the file-size limit a full disk
// acts like) removes what it wrote and keeps the old file.
TEST(ExportFaults, ASecondWriterIsRefusedAndAFailedWriteKeepsTheOldFile)
{
    Folder folder("export-writers");
    const std::string old = goodFile(folder.path, "show.mp4");
    ASSERT_FALSE(old.empty());

    // The running export's hold on the name: the lock on its temporary file.
    const std::string part = folder.path + "/.show.mp4.part";
    int held = open(part.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    ProgramRun second = runIn(folder.path, kTool + kShort + "show.mp4");
    EXPECT_EQ(second.status, 1) << second.output;
    EXPECT_NE(second.output.find("another program is writing show.mp4"), std::string::npos) << second.output;
    EXPECT_EQ(second.output.find("wrote show.mp4"), std::string::npos) << second.output;
    EXPECT_TRUE(readAll(folder.path + "/show.mp4") == old);
    EXPECT_TRUE(exists(part)) << "the other writer's file was taken away";
    close(held);
    unlink(part.c_str());

    // Lossless frames are large: the limit is reached within a few.
    const std::string big = goodFile(folder.path, "show.mkv");
    ProgramRun full = runIn(folder.path, "bash -c \"trap '' XFSZ; ulimit -f 4096; exec " + kTool + kLong + "show.mkv\"");
    EXPECT_EQ(full.status, 1) << full.output;
    EXPECT_NE(full.output.find("no video written; show.mkv is as it was before"), std::string::npos) << full.output;
    EXPECT_TRUE(readAll(folder.path + "/show.mkv") == big);
    EXPECT_FALSE(exists(folder.path + "/.show.mkv.part"));
}

// Requests that cannot give what they ask for are refused with a message
// and a non-zero status; soundtracks that cannot be used are said, and the
// video is made without (or with the rest of) its sound.
TEST(ExportFaults, WhatCannotBeDoneIsSaidWithAStatus)
{
    Folder folder("export-refusals");
    mkdir((folder.path + "/folder.mp4").c_str(), 0755);
    struct Case {
        const char* arguments;
        const char* soundtrack; // what quorvex.mp3 is made; null: the build's
        int status;
        const char* says;
        const char* written; // the file that must exist afterwards; null: none
    } cases[] = {
        {"--video x.webm", nullptr, 2, "--video needs a file name ending in .mp4 or .mkv, not x.webm", nullptr},
        {"--video pipe:1", nullptr, 2, "ending in .mp4 or .mkv", nullptr},
        {"--video folder.mp4 --scene 1 --until 15", nullptr, 1, "cannot write folder.mp4: it is a folder", nullptr},
        {"--video /nonexistent/x.mp4 --scene 1 --until 15", nullptr, 1,
         "no video: cannot write /nonexistent/x.mp4: No such file or directory\n", nullptr},
        {"--scene 7 --until 1 --every 1", nullptr, 1, "nothing to draw: --until 1.000 s is before the start of scene 7",
         nullptr},
        {"--scene 7 --until 1 --video late.mp4", nullptr, 1, "no frames between", nullptr},
        // "pipe:" and other protocol names are plain files here.
        {"--scene 1 --until 15 --fps 5 --video pipe:1.mkv", nullptr, 0, "wrote pipe:1.mkv", "pipe:1.mkv"},
        {"--scene 1 --until 15 --fps 5 --video a.mkv", "/dev/zero", 0,
         "the video has no sound: quorvex.mp3 is not a regular file", "a.mkv"},
        {"--scene 1 --until 15 --fps 5 --video b.mkv", "300 MB", 0,
         "the video has no sound: quorvex.mp3 is larger than the 256 MB a soundtrack may have", "b.mkv"},
        {"--scene 1 --until 15 --fps 5 --video c.mkv", "10 s", 0,
         "the soundtrack quorvex.mp3 lasts 10.0 s, shorter than the video's end at 15.0 s; the rest is silent", "c.mkv"},
    };
    const std::string mp3 = folder.path + "/quorvex.mp3";
    const std::string music = readAll(QX_BUILD_DIR "/quorvex.mp3");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        unlink(mp3.c_str());
        const std::string kind = c.soundtrack ? c.soundtrack : "";
        if (kind.empty()) {
            ASSERT_EQ(symlink(QX_BUILD_DIR "/quorvex.mp3", mp3.c_str()), 0);
        } else if (kind == "/dev/zero") {
            ASSERT_EQ(symlink("/dev/zero", mp3.c_str()), 0);
        } else if (kind == "300 MB") {
            // A hole costs no disk.
            std::ofstream(mp3, std::ios::binary) << music;
            ASSERT_EQ(truncate(mp3.c_str(), 300L << 20), 0);
        } else {
            // The first ten seconds: 256 kbit/s, a constant rate.
            std::ofstream(mp3, std::ios::binary) << music.substr(0, 10 * 256000 / 8);
        }
        ProgramRun run = runIn(folder.path, kTool + " " + c.arguments);
        EXPECT_EQ(run.status, c.status) << run.output;
        const size_t at = run.output.find(c.says);
        EXPECT_NE(at, std::string::npos) << run.output;
        // Said once, and the reason given once in its line.
        EXPECT_EQ(run.output.find(c.says, at + 1), std::string::npos) << run.output;
        if (c.written) {
            MediaFile file = readMedia(folder.path + "/" + c.written);
            EXPECT_TRUE(file.readable) << file.error;
            unlink((folder.path + "/" + c.written).c_str());
        }
    }
    // Nothing but what was asked for was left behind.
    ProgramRun left = runIn(folder.path, "ls -A");
    EXPECT_EQ(left.output, "bzed.qx7\nfolder.mp4\nquorvex.mp3\n");
}

// The show with no video driver it can use never runs: it says why and
// exits with status 1.
TEST(ExportFaults, NoUsableVideoDriverIsAFailure)
{
    Folder folder("no-driver");
    struct Case {
        const char* environment;
        const char* says;
    } cases[] = {
        {"SDL_VIDEODRIVER=bogus", "cannot start the video driver \"bogus\""},
        {"SDL_VIDEODRIVER=x11 DISPLAY=:93", "cannot start the video driver \"x11\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment);
        ProgramRun run = runIn(folder.path, std::string("env ") + c.environment + " " QX_BUILD_DIR "/quorvex /w");
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("success"), std::string::npos) << "the show started: " << run.output;
    }
}

} // namespace
