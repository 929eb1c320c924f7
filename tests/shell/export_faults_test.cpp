// The frame tool's video export and the show's start as a user and a hostile
// environment try them: signals at every stage, a second writer of the same
// name, a write that fails part-way, names and times that cannot give a
// video, soundtracks that are not one, and no usable video driver. A good
// file under the name is never destroyed, a broken one never left, and every
// failure is a non-zero exit.
#include "support/FrameRun.h"
#include "support/MediaRead.h"
#include "support/ToneMp3.h"

#include <gtest/gtest.h>
#include <lame/lame.h>

#include <algorithm>
#include <cmath>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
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

// Two seconds of a tone at `rate`, encoded by LAME.
std::vector<uint8_t> toneMp3At(int rate)
{
    lame_t gf = lame_init();
    lame_set_in_samplerate(gf, rate);
    lame_set_out_samplerate(gf, rate);
    lame_set_num_channels(gf, 1);
    lame_set_mode(gf, MONO);
    lame_set_brate(gf, 64);
    lame_init_params(gf);
    std::vector<short> pcm(size_t(rate) * 2);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = short(8000 * std::sin(double(i) * 0.05));
    std::vector<uint8_t> out(pcm.size() * 5 / 4 + 7200);
    const int got = lame_encode_buffer(gf, pcm.data(), pcm.data(), int(pcm.size()), out.data(), int(out.size()));
    const int flushed = lame_encode_flush(gf, out.data() + std::max(got, 0), int(out.size()) - std::max(got, 0));
    lame_close(gf);
    out.resize(size_t(std::max(got, 0) + std::max(flushed, 0)));
    return out;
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
        {SIGPIPE, When::outputGone}, {SIGUSR1, When::frames}, {SIGUSR2, When::loading},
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
        {"--scene 1 --until 15 --fps 5 --video d.mkv", "48 kHz", 0,
         "the video has no sound: quorvex.mp3 is an MP3 at 48000 Hz, only 44100 Hz plays\n", "d.mkv"},
        {"--scene 1 --until 15 --fps 5 --video e.mkv", "a folder", 0, "the video has no sound: quorvex.mp3 is a folder",
         "e.mkv"},
        // Half a frame at 1 fps is no frame: the video never lasts a whole
        // second longer than asked.
        {"--fps 1 --until 0.5 --video half.mkv", nullptr, 1, "no frames between 0.000 s and 0.500 s", nullptr},
    };
    const std::string mp3 = folder.path + "/quorvex.mp3";
    const std::string music = readAll(QX_BUILD_DIR "/quorvex.mp3");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        unlink(mp3.c_str());
        rmdir(mp3.c_str());
        const std::string kind = c.soundtrack ? c.soundtrack : "";
        if (kind.empty()) {
            ASSERT_EQ(symlink(QX_BUILD_DIR "/quorvex.mp3", mp3.c_str()), 0);
        } else if (kind == "/dev/zero") {
            ASSERT_EQ(symlink("/dev/zero", mp3.c_str()), 0);
        } else if (kind == "48 kHz") {
            testsupport::writeBytes(mp3, toneMp3At(48000));
        } else if (kind == "a folder") {
            ASSERT_EQ(mkdir(mp3.c_str(), 0755), 0);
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
        // Said once, and the reason given once in its line; the decoder
        // library says nothing of its own.
        EXPECT_EQ(run.output.find(c.says, at + 1), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("libmpg123"), std::string::npos) << run.output;
        rmdir(mp3.c_str());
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

// The status of a show stopped by `signal`. The show tears its window down
// as it stops; under LeakSanitizer the GL driver's own allocations are then
// reported, and the sanitizer's exit status 1 replaces the stop's.
bool stoppedBy(int status, int signal)
{
#if defined(__SANITIZE_ADDRESS__)
    if (status == 1)
        return true;
#endif
    return status == 128 + signal;
}

// A program started in `folder` with its standard output and error into
// `log` (or into `outputFd` when it is given); its process id.
pid_t spawnIn(const std::string& folder, std::vector<std::string> arguments, const std::string& log, int outputFd = -1)
{
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    if (outputFd >= 0)
        posix_spawn_file_actions_adddup2(&files, outputFd, 1);
    else
        posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, (log + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    char* current = get_current_dir_name();
    const std::string here = current ? current : ".";
    std::free(current);
    EXPECT_EQ(chdir(folder.c_str()), 0);
    EXPECT_EQ(posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ), 0);
    EXPECT_EQ(chdir(here.c_str()), 0);
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

// The exit status once the process ends within `seconds`; -1 when it had
// to be killed, or died from a signal.
int statusWithin(pid_t pid, int seconds)
{
    int raw = 0;
    for (int i = 0; i < seconds * 20; ++i) {
        if (waitpid(pid, &raw, WNOHANG) == pid)
            return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        usleep(50000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &raw, 0);
    return -1;
}

// A pipe where a regular file belongs -- the export's temporary file, a
// picture's name, the soundtrack, the capture's temporary file -- is said
// at once; no open waits for a peer that never comes (before, only SIGKILL
// ended these runs). The pipe itself is left as it was.
TEST(ExportFaults, APipeWhereAFileBelongsIsRefusedAtOnce)
{
    Folder folder("pipes");
    mkdir((folder.path + "/pics").c_str(), 0755);
    struct Case {
        const char* pipe;    // made a pipe before the run
        std::string command; // run in the folder, killed after two minutes
        int status;
        const char* says;
    } cases[] = {
        {".show.mkv.part", kTool + kShort + "show.mkv", 1, "cannot write .show.mkv.part: it is not a regular file"},
        {"pics/1.000.png", kTool + " --at 1 --out pics", 1, "png: cannot write pics/1.000.png: it is not a regular file"},
        {"quorvex.mp3", kTool + " --music --at 0.5 --out pics", 0, "music: quorvex.mp3 is not a regular file"},
        {".quorvex.avi.part", "timeout --preserve-status -s TERM 25 " QX_BUILD_DIR "/quorvex /w/m", 128 + SIGTERM,
         "capture: nothing is recorded into quorvex.avi: cannot write .quorvex.avi.part: it is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pipe);
        const std::string pipe = folder.path + "/" + c.pipe;
        unlink(pipe.c_str());
        ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
        ProgramRun run = runIn(folder.path, "timeout -s KILL 120 " + c.command);
        if (c.status > 128) {
            EXPECT_TRUE(stoppedBy(run.status, c.status - 128)) << run.status << "\n" << run.output;
        } else {
            EXPECT_EQ(run.status, c.status) << run.output;
        }
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        struct stat info;
        EXPECT_TRUE(lstat(pipe.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) << "the pipe was replaced";
        unlink(pipe.c_str());
        if (std::string(c.pipe) == "quorvex.mp3") {
            ASSERT_EQ(symlink(QX_BUILD_DIR "/quorvex.mp3", pipe.c_str()), 0);
        }
    }
}

// Under a file-size limit (ulimit -f) the write that passes it fails and is
// said with its reason, as a full disk is; the temporary file is removed and
// the old file kept. Before, SIGXFSZ killed the programs silently (status
// 153), their temporary files left behind.
TEST(ExportFaults, AFileSizeLimitIsSaidAndLeavesNoTemporary)
{
    Folder folder("file-size");
    const std::string oldVideo = goodFile(folder.path, "show.mkv");
    mkdir((folder.path + "/pics").c_str(), 0755);
    std::ofstream(folder.path + "/pics/15.000.png") << "the old picture";
    struct Case {
        const char* what;
        int limit;           // ulimit -f, in KB
        std::string command; // after the limit
        int status;
        const char* says;
        const char* kept;      // a file that keeps its old bytes
        std::string oldBytes;
    } cases[] = {
        {"an export", 4096, kTool + kLong + "show.mkv", 1, "File too large", "show.mkv", oldVideo},
        {"a picture", 1, kTool + " --at 15 --out pics", 1, "png: cannot write pics/15.000.png: File too large",
         "pics/15.000.png", "the old picture"},
        {"a capture", 4096,
         "env QUORVEX_AVI_COMPRESSOR=raw timeout --preserve-status -s TERM 30 " QX_BUILD_DIR "/quorvex /w/m", 128 + SIGTERM,
         "File too large", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRun run =
            runIn(folder.path, "bash -c \"ulimit -f " + std::to_string(c.limit) + "; exec " + c.command + "\"");
        if (c.status > 128) {
            EXPECT_TRUE(stoppedBy(run.status, c.status - 128)) << run.status << "\n" << run.output;
        } else {
            EXPECT_EQ(run.status, c.status) << run.output;
        }
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        if (c.kept) {
            EXPECT_TRUE(readAll(folder.path + "/" + c.kept) == c.oldBytes) << run.output;
        }
        // Nothing half-written is left: no temporary file of any writer.
        ProgramRun left = runIn(folder.path, "find . -name '.?*'");
        EXPECT_EQ(left.output, "") << left.output;
    }
}

// A video or picture name that holds a symbolic link or a read-only file is
// not replaced: the link is not followed (its target stays as it was) and
// the run says why, with status 1. Before, both were replaced silently.
TEST(ExportFaults, ALinkOrAReadOnlyFileUnderTheNameIsKept)
{
    Folder folder("kept-names");
    const std::string old = goodFile(folder.path, "target.mkv");
    mkdir((folder.path + "/pics").c_str(), 0755);
    std::ofstream(folder.path + "/pics/target.png") << "a picture kept";
    struct Case {
        const char* name;   // under the folder
        const char* linkTo; // null: a read-only copy of the target
        const char* target; // whose bytes must stay
        std::string command;
        const char* says;
    } cases[] = {
        {"show.mkv", "target.mkv", "target.mkv", kTool + kShort + "show.mkv",
         "cannot write show.mkv: it is a symbolic link (not followed, not replaced)"},
        {"locked.mkv", nullptr, "locked.mkv", kTool + kShort + "locked.mkv", "cannot write locked.mkv: it is read-only"},
        {"pics/1.000.png", "target.png", "pics/target.png", kTool + " --at 1 --out pics",
         "png: cannot write pics/1.000.png: it is a symbolic link"},
        {"pics/2.000.png", nullptr, "pics/2.000.png", kTool + " --at 2 --out pics",
         "png: cannot write pics/2.000.png: it is read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.path + "/" + c.name;
        std::string before;
        if (c.linkTo) {
            ASSERT_EQ(symlink(c.linkTo, path.c_str()), 0);
            before = readAll(folder.path + "/" + c.target);
        } else {
            std::ofstream(path) << "keep me";
            chmod(path.c_str(), 0444);
            before = "keep me";
        }
        ProgramRun run = runIn(folder.path, c.command);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        struct stat info;
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        EXPECT_EQ(S_ISLNK(info.st_mode), c.linkTo != nullptr);
        EXPECT_TRUE(readAll(folder.path + "/" + c.target) == before) << "the file was written";
    }
    EXPECT_TRUE(readAll(folder.path + "/target.mkv") == old);
}

// Standard output closed (>&-) takes no file's place: the video holds no
// progress line and reads back whole. Standard output on a full device
// loses every line: said on standard error, status 1.
TEST(ExportFaults, StandardOutputClosedOrFull)
{
    Folder folder("standard-output");
    // Long enough for progress lines (before, the temporary file took
    // descriptor 1: the lines went into it and the export failed unsaid).
    ProgramRun closed = runIn(folder.path, "bash -c '" + kTool + kLong + "closed.mkv >&-'");
    EXPECT_EQ(closed.status, 0) << closed.output;
    const std::string bytes = readAll(folder.path + "/closed.mkv");
    EXPECT_EQ(bytes.find("quorvex-frames"), std::string::npos) << "progress lines went into the video";
    EXPECT_TRUE(readMedia(folder.path + "/closed.mkv").readable);
    EXPECT_EQ(closed.output.find("lines were lost"), std::string::npos) << closed.output;

    for (const char* program : {"video", "pictures"}) {
        SCOPED_TRACE(program);
        const std::string command =
            std::string(program) == "video" ? kTool + kShort + "full.mkv" : kTool + " --at 1 --out pics";
        ProgramRun full = runIn(folder.path, "bash -c '" + command + " >/dev/full'");
        EXPECT_EQ(full.status, 1) << full.output;
        EXPECT_NE(full.output.find("quorvex-frames: standard output did not take every line"), std::string::npos)
            << full.output;
    }
}

// A stop signal is reported as the stop it is, even while standard output
// is a pipe nobody reads (the write that waits for the reader ends; the
// lines after it are lost), and the pictures it cut off are said as
// stopped, not as past --until.
TEST(ExportFaults, AStopEndsTheRunWhateverItWaitsOn)
{
    Folder folder("stops");
    mkdir((folder.path + "/pics").c_str(), 0755);
    const std::string log = folder.path + "/run.log";
    {
        pid_t pid = spawnIn(folder.path, {kTool, "--at", "5,100", "--out", "pics"}, log);
        ASSERT_TRUE(waitForText(log, "wrote pics/5.000.png", 120)) << readAll(log);
        kill(pid, SIGTERM);
        const int status = statusWithin(pid, 60);
        const std::string said = readAll(log);
        EXPECT_EQ(status, 128 + SIGTERM) << said;
        EXPECT_NE(said.find("no picture at 100.000 s: stopped by signal 15"), std::string::npos) << said;
        EXPECT_EQ(said.find("past --until"), std::string::npos) << said;
    }
    {
        // A picture every 10 ms writes a line each: the pipe fills within
        // a second of drawing, and the tool then waits in its write.
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        pid_t pid = spawnIn(folder.path, {kTool, "--step", "0.01", "--every", "0.01", "--out", "pics"}, log, ends[1]);
        close(ends[1]);
        int queued = 0;
        for (int i = 0; i < 2400 && queued < 60000; ++i) {
            usleep(50000);
            ioctl(ends[0], FIONREAD, &queued);
        }
        EXPECT_GE(queued, 60000) << "the pipe never filled";
        usleep(500000);
        kill(pid, SIGTERM);
        EXPECT_EQ(statusWithin(pid, 30), 128 + SIGTERM) << "a write to a full pipe held the stop";
        close(ends[0]);
    }
}

// With an extension the show needs taken away, both programs say which in
// one line of its own and fail; before they exited 0 and the line had no end.
TEST(ExportFaults, MissingExtensionsAreAFailure)
{
    Folder folder("extensions");
    for (const std::string& command : {kTool + " --at 1 --out pics", std::string(QX_BUILD_DIR "/quorvex /w")}) {
        SCOPED_TRACE(command);
        ProgramRun run = runIn(folder.path, "MESA_EXTENSION_OVERRIDE=-GL_ARB_fragment_program timeout -s KILL 120 " + command);
        EXPECT_EQ(run.status, 1) << run.output;
        const std::string line = "Necessary extensions are not supported: GL_NV_register_combiners GL_NV_texture_shader\n";
        EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
    }
}

// A DISPLAY that names no X server, with no driver asked for: SDL would
// take its off-screen driver by itself, and the show would play invisibly
// without a word. It says so.
TEST(ExportFaults, ADisplayThatIsNotThereIsSaid)
{
    Folder folder("no-display");
    ProgramRun run = runIn(folder.path, "env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY DISPLAY=:93 timeout --preserve-status "
                                        "-s TERM 20 " QX_BUILD_DIR "/quorvex /w");
    EXPECT_TRUE(stoppedBy(run.status, SIGTERM)) << run.status << "\n" << run.output;
    EXPECT_NE(run.output.find("platform: cannot open the display :93, playing off-screen\n"), std::string::npos)
        << run.output;
}

// Under an address-space limit (ulimit -v) the driver's threads used to
// take more address space than the run itself (an allocation arena each),
// and the driver crashed, or waited for ever on a frame its threads never
// drew. At 1.2 GB the run now works; far below it, it says in one line
// that the limit is the reason, with status 1.
TEST(ExportFaults, AnAddressSpaceLimitIsMetOrSaid)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than any such limit";
#endif
    Folder folder("address-space");
    struct Case {
        int limit; // KB
        int status;
        const char* says;
    } cases[] = {
        {1200000, 0, "wrote pics/1.000.png"},
        {400000, 1, "address-space limit of 390 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        // Every drawing thread the machine offers, as a user's run has.
        ProgramRun run = runIn(folder.path, "env -u LP_NUM_THREADS bash -c \"ulimit -v " + std::to_string(c.limit) +
                                                "; exec timeout -s TERM 100 " + kTool + " --at 1 --out pics\"");
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
}

} // namespace
