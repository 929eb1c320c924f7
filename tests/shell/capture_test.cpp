// Capture to AVI: the file each compressor writes, the capture step's rate
// limit and clock, and the show recording itself with option m -- every file
// read back through FFmpeg's own demuxer and decoders.
#include "platform/media/AviWriter.h"
#include "platform/sdl/Display.h"
#include "shell/Capture.h"
#include "shell/Keys.h"
#include "shell/MainLoop.h"
#include "shell/ShellState.h"
#include "support/FrameRun.h"
#include "support/GlContext.h"
#include "support/MediaRead.h"
#include "render/Effect.h"
#include "timeline/ShowClock.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using testsupport::compareRgb;
using testsupport::freshFolder;
using testsupport::MediaFile;
using testsupport::readMedia;

constexpr int W = 640, H = 480;

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A picture no flip or channel swap leaves alone: its colour depends on the
// row, the column and the frame, and the top rows carry a white bar. BGRA,
// bottom row first, as the picture is read back; `rgba` gets the same
// picture as the frame tool writes it (top row first, opaque).
std::vector<unsigned char> pattern(int frame, std::vector<unsigned char>* rgba = nullptr)
{
    std::vector<unsigned char> bgra(W * H * 4);
    if (rgba)
        rgba->assign(W * H * 4, 255);
    for (int y = 0; y < H; ++y)      // y from the top
        for (int x = 0; x < W; ++x) {
            unsigned char r = y < 20 ? 255 : static_cast<unsigned char>(x / 3 + frame * 10);
            unsigned char g = y < 20 ? 255 : static_cast<unsigned char>(y / 2);
            unsigned char b = y < 20 ? 255 : static_cast<unsigned char>((x + y) % 7 * 30);
            unsigned char* p = &bgra[((H - 1 - y) * W + x) * 4];
            p[0] = b, p[1] = g, p[2] = r, p[3] = 17; // alpha means nothing in the file
            if (rgba) {
                unsigned char* q = &(*rgba)[(y * W + x) * 4];
                q[0] = r, q[1] = g, q[2] = b;
            }
        }
    return bgra;
}

// A compressor name that is none of them is refused with the name, quoted
// short however long the environment made it; no file is written.
TEST(AviWriter, AnUnknownCompressorIsNamedInOneShortLine)
{
    const std::string folder = freshFolder("avi-unknown");
    const std::string huge(5000, 'x');
    struct Case {
        std::string compressor;
        std::string says;
    } cases[] = {
        {"h264", "unknown compressor \"h264\" (ffv1, utvideo, raw or none)"},
        {huge, "unknown compressor \"" + huge.substr(0, 40) + "... (5000 characters)\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compressor.substr(0, 10));
        platform::AviWriter writer;
        writer.compressor = c.compressor;
        EXPECT_FALSE(writer.open((folder + "/x.avi").c_str(), 20, W, H));
        EXPECT_NE(writer.error().find(c.says), std::string::npos) << writer.error().substr(0, 200);
        EXPECT_LT(writer.error().size(), 200u);
        struct stat info;
        EXPECT_NE(stat((folder + "/x.avi").c_str(), &info), 0);
    }
}

// Every compressor writes an AVI that declares 20 frames per second and
// 640 x 480 and plays its frames upright and unchanged; "none" writes
// nothing, and a closed file is never written again.
TEST(AviWriter, EachCompressorWritesUprightLosslessFramesAtTheDeclaredRate)
{
    const std::string folder = freshFolder("avi-writer");
    struct Case {
        const char* compressor;
        const char* decoder; // as FFmpeg names it; null: no file
    } cases[] = {{"ffv1", "ffv1"}, {"utvideo", "utvideo"}, {"raw", "rawvideo"}, {"none", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compressor);
        const std::string path = folder + "/" + c.compressor + ".avi";
        platform::AviWriter writer;
        writer.compressor = c.compressor;
        const bool opened = writer.open(path.c_str(), 20, W, H);
        EXPECT_EQ(opened, c.decoder != nullptr) << writer.error();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(writer.writeFrame(pattern(i).data()), opened);
        EXPECT_TRUE(writer.close()) << writer.error();
        struct stat info;
        if (!c.decoder) {
            EXPECT_NE(stat(path.c_str(), &info), 0) << "a cancelled choice writes no file";
            continue;
        }
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        const off_t closedSize = info.st_size;
        EXPECT_FALSE(writer.writeFrame(pattern(3).data()));
        writer.close();
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_size, closedSize) << "a closed file was written to";

        MediaFile file = readMedia(path, {0, 2});
        ASSERT_TRUE(file.readable) << file.error;
        EXPECT_EQ(file.format, "avi");
        ASSERT_EQ(file.streams.size(), 1u);
        const auto& video = file.streams[0];
        EXPECT_EQ(video.codec, c.decoder);
        EXPECT_EQ(video.width, W);
        EXPECT_EQ(video.height, H);
        EXPECT_DOUBLE_EQ(video.declaredFps, 20.0);
        EXPECT_EQ(video.frames, 3);
        ASSERT_EQ(video.pictures.size(), 2u);
        for (int k = 0; k < 2; ++k) {
            std::vector<unsigned char> expected;
            pattern(2 * k, &expected);
            EXPECT_EQ(compareRgb(video.pictures[k], expected).largest, 0) << "frame " << 2 * k;
        }
    }
    // Raw frames are the read-back bitmaps as they are: BI_RGB, 32 bits,
    // positive height (rows bottom-up).
    const std::string raw = readAll(folder + "/raw.avi");
    const size_t strf = raw.find("strf");
    ASSERT_NE(strf, std::string::npos);
    int32_t header[3];
    uint16_t planesAndBits[2];
    uint32_t compression;
    std::memcpy(header, &raw[strf + 8], 12);
    std::memcpy(planesAndBits, &raw[strf + 20], 4);
    std::memcpy(&compression, &raw[strf + 24], 4);
    EXPECT_EQ(header[0], 40);
    EXPECT_EQ(header[1], W);
    EXPECT_EQ(header[2], H);
    EXPECT_EQ(planesAndBits[0], 1);
    EXPECT_EQ(planesAndBits[1], 32);
    EXPECT_EQ(compression, 0u);
}

// Clears the picture to a colour that numbers the frame: red and green
// carry the frame number.
struct NumberedFrames : Effect {
    int frames = 0;
    int render(float) override
    {
        glClearColor((frames & 255) / 255.0f, (frames >> 8) / 255.0f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ++frames;
        return 0;
    }
};

int frameNumberOf(const std::vector<unsigned char>& rgb)
{
    const unsigned char* p = &rgb[(H / 2 * W + W / 2) * 3];
    return p[0] + 256 * p[1];
}

using CaptureStep = testsupport::GlTest;

// Rendering much faster than 20 frames a second: capture switched on by
// the key records at most one frame per 1/20 s of show time, skips the
// frames between, opens the file on its first step (no frame then), and the
// time it takes is not show time.
TEST_F(CaptureStep, RecordsAtMostTwentyFramesPerSecondOfShowTimeAndKeepsItsTimeOutOfTheClock)
{
    const std::string folder = freshFolder("capture-step");
    ShellState shell;
    ShowClock clock;
    shell.clock = &clock;
    shell.capture.fileName = folder + "/quorvex.avi";
    NumberedFrames effect;
    shell.currentEffect = &effect;
    shell.keys.set(109);
    processKeys(shell);
    ASSERT_TRUE(shell.captureOn);

    testing::internal::CaptureStdout();
    const double before = clock.wallSeconds();
    renderFrame(shell);
    const double after = clock.wallSeconds();
    while (clock.frameSeconds() < 0.6)
        renderFrame(shell);
    // The frame clock at the last tick is the wall time since the first
    // tick less what the capture set aside.
    const double aside = shell.capture.setAsideSeconds;
    const double lastBefore = clock.wallSeconds();
    renderFrame(shell);
    const double lastAfter = clock.wallSeconds();
    const double showTime = clock.frameSeconds();
    shell.keys.release(109);
    shell.keys.set(109);
    processKeys(shell);
    std::fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_FALSE(shell.captureOn);
    EXPECT_NE(printed.find("\n\nAVI ended\n"), std::string::npos) << printed;
    EXPECT_GT(aside, 0.0);
    EXPECT_GE(showTime, lastBefore - after - aside - 1e-9);
    EXPECT_LE(showTime, lastAfter - before - aside + 1e-9);

    const int recorded = shell.capture.recorded;
    // A loaded machine may stretch a frame over several capture periods, so
    // only a few are sure; the upper bound is the rate limit.
    EXPECT_GE(recorded, 2);
    EXPECT_LE(recorded, showTime * 20 + 1);
    EXPECT_LT(recorded * 3, effect.frames) << "frames in between are skipped";

    std::vector<long> all;
    for (long i = 0; i < recorded; ++i)
        all.push_back(i);
    MediaFile file = readMedia(shell.capture.fileName, all);
    ASSERT_TRUE(file.readable) << file.error;
    ASSERT_EQ(file.streams.size(), 1u);
    ASSERT_EQ(file.streams[0].frames, recorded);
    ASSERT_EQ(file.streams[0].pictures.size(), static_cast<size_t>(recorded));
    std::vector<int> numbers;
    for (const auto& picture : file.streams[0].pictures)
        numbers.push_back(frameNumberOf(picture));
    EXPECT_GE(numbers[0], 1) << "the first step only opens the file";
    for (size_t i = 1; i < numbers.size(); ++i)
        EXPECT_GT(numbers[i], numbers[i - 1] + 1) << "frame " << i << " follows its predecessor";

    // Switched on again, the closed file stays as it is.
    const std::string closed = readAll(shell.capture.fileName);
    shell.keys.release(109);
    shell.keys.set(109);
    processKeys(shell);
    for (int i = 0; i < 5; ++i)
        renderFrame(shell);
    EXPECT_FALSE(shell.captureOn);
    EXPECT_EQ(readAll(shell.capture.fileName), closed);
}

// Draws a white quad over the design's top-right quarter on black.
struct QuarterFrame : Effect {
    int render(float) override
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 640, 480, 0, 0, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glColor4f(1, 1, 1, 1);
        glRecti(320, 0, 640, 240);
        return 0;
    }
};

// A picture larger than 640x480 is recorded at its own size, whole and
// upright, and keeps that size while the file is open.
TEST_F(CaptureStep, RecordsThePictureAtItsOwnSize)
{
    const std::string folder = freshFolder("capture-size");
    ASSERT_TRUE(platform::setPictureSize(1280, 960));
    platform::bindPictureTarget();
    glViewport(0, 0, 1280, 960);
    ShellState shell;
    ShowClock clock;
    shell.clock = &clock;
    shell.capture.fileName = folder + "/quorvex.avi";
    QuarterFrame effect;
    shell.currentEffect = &effect;
    testing::internal::CaptureStdout();
    openCapture(shell);
    shell.captureOn = true;
    while (shell.capture.recorded < 2)
        renderFrame(shell);
    closeCapture(shell);
    std::fflush(stdout);
    testing::internal::GetCapturedStdout();
    platform::setPictureSize(640, 480);

    MediaFile file = readMedia(shell.capture.fileName, {0, 1});
    ASSERT_TRUE(file.readable) << file.error;
    ASSERT_EQ(file.streams.size(), 1u);
    EXPECT_EQ(file.streams[0].width, 1280);
    EXPECT_EQ(file.streams[0].height, 960);
    ASSERT_EQ(file.streams[0].pictures.size(), 2u);
    const std::vector<unsigned char>& rgb = file.streams[0].pictures[1];
    auto level = [&](int x, int y) { return rgb[(size_t(y) * 1280 + x) * 3]; };
    EXPECT_EQ(level(1279, 0), 255);   // top right: the quad
    EXPECT_EQ(level(641, 479), 255);
    EXPECT_EQ(level(638, 479), 0);    // left of it
    EXPECT_EQ(level(641, 481), 0);    // below it
    EXPECT_EQ(level(0, 959), 0);
}

// A capture that cannot be recorded -- a folder in the way, another show
// recording into the same name, a write that fails part-way (the file-size
// limit stands in for a full disk) -- says so when it closes, marks the run
// as failed, and leaves the name as it was: the other show's file whole.
TEST_F(CaptureStep, AFailedCaptureIsSaidAndTheNameKeepsWhatItHeld)
{
    const std::string folder = freshFolder("capture-faults");
    enum class Fault { folderInTheWay, anotherShow, writeFails };
    for (Fault fault : {Fault::folderInTheWay, Fault::anotherShow, Fault::writeFails}) {
        SCOPED_TRACE(static_cast<int>(fault));
        const std::string path = folder + "/quorvex" + std::to_string(static_cast<int>(fault)) + ".avi";
        const std::string before = "an older recording";
        if (fault == Fault::folderInTheWay) {
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        } else {
            std::ofstream(path, std::ios::binary) << before;
        }
        platform::AviWriter other;
        if (fault == Fault::anotherShow) {
            ASSERT_TRUE(other.open(path.c_str(), 20, W, H)) << other.error();
        }
        struct rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t soft = limit.rlim_cur;
        if (fault == Fault::writeFails) {
            std::signal(SIGXFSZ, SIG_IGN);
            limit.rlim_cur = 3 << 20; // two raw frames and a half
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        }

        ShellState shell;
        ShowClock clock;
        shell.clock = &clock;
        shell.capture.fileName = path;
        shell.capture.writer.compressor = "raw";
        NumberedFrames effect;
        shell.currentEffect = &effect;
        testing::internal::CaptureStdout();
        shell.keys.set(109);
        processKeys(shell);
        while (clock.frameSeconds() < 0.5) {
            renderFrame(shell);
            usleep(5000);
        }
        shell.keys.release(109);
        shell.keys.set(109);
        processKeys(shell);
        std::fflush(stdout);
        const std::string printed = testing::internal::GetCapturedStdout();
        limit.rlim_cur = soft;
        setrlimit(RLIMIT_FSIZE, &limit);

        EXPECT_TRUE(shell.capture.failed) << printed;
        EXPECT_NE(printed.find("; it is as it was before\n"), std::string::npos) << printed;
        EXPECT_FALSE(printed.find(" frames in ") != std::string::npos) << "claims a recording: " << printed;
        struct stat info;
        if (fault == Fault::folderInTheWay) {
            ASSERT_EQ(stat(path.c_str(), &info), 0);
            EXPECT_TRUE(S_ISDIR(info.st_mode));
        } else if (fault == Fault::anotherShow) {
            EXPECT_NE(printed.find("another program is writing"), std::string::npos) << printed;
            EXPECT_TRUE(other.writeFrame(pattern(0).data()));
            ASSERT_TRUE(other.close()) << other.error();
            MediaFile file = readMedia(path);
            ASSERT_TRUE(file.readable) << file.error;
            EXPECT_EQ(file.streams[0].frames, 1) << "the other show's recording";
        } else {
            EXPECT_NE(printed.find(" stopped after "), std::string::npos) << printed;
            EXPECT_EQ(readAll(path), before);
        }
        EXPECT_NE(stat(platform::AviWriter::temporaryName(path).c_str(), &info), 0) << "left behind";
    }
    std::system(("rm -rf '" + folder + "'").c_str());
}

// Starts a program in `folder`, its output into `log`.
pid_t start(const std::string& folder, const std::vector<std::string>& arguments, const std::string& log)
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
    if (chdir(folder.c_str()) != 0 || posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

// Waits for the program to end, at most `seconds`; its status, or -1.
int waitForEnd(pid_t pid, int seconds)
{
    int status = 0;
    for (int i = 0; i < seconds * 10; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(100000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// The show with option m records from its first frame; stopped by SIGTERM
// it still finishes the file, which then holds the show's first frame
// exactly as the frame tool draws it.
TEST(ShowCapture, OptionMRecordsTheFirstFrameAndSigtermStillFinishesTheFile)
{
    const std::string folder = freshFolder("show-capture");
    for (const char* data : {"bzed.qx7", "quorvex.mp3"})
        ASSERT_EQ(symlink((std::string(QX_BUILD_DIR "/") + data).c_str(), (folder + "/" + data).c_str()), 0);
    const std::string log = folder + "/show.log";
    setenv("LP_NUM_THREADS", "4", 0);
    pid_t pid = start(folder, {QX_BUILD_DIR "/quorvex", "/w/m"}, log);
    ASSERT_GT(pid, 0);
    // Recording: 100 frames drawn (the first rate line), some of them recorded.
    bool recording = false;
    for (int i = 0; i < 1200 && !recording; ++i) {
        recording = readAll(log).find("fps = ") != std::string::npos;
        if (!recording)
            usleep(100000);
    }
    ASSERT_TRUE(recording) << readAll(log);
    kill(pid, SIGTERM);
    const int status = waitForEnd(pid, 60);
#if defined(__SANITIZE_ADDRESS__)
    // The show tears its window down, and LeakSanitizer then reports the
    // unloaded GL driver's own allocations and sets the exit status; it
    // still has to have ended, by itself.
    EXPECT_NE(status, -1) << readAll(log);
#else
    EXPECT_EQ(status, 128 + SIGTERM) << readAll(log);
#endif
    EXPECT_NE(readAll(log).find(" frames in quorvex.avi (ffv1), "), std::string::npos) << readAll(log);

    MediaFile file = readMedia(folder + "/quorvex.avi", {0});
    ASSERT_TRUE(file.readable) << file.error;
    ASSERT_EQ(file.streams.size(), 1u);
    const auto& video = file.streams[0];
    EXPECT_EQ(video.width, W);
    EXPECT_EQ(video.height, H);
    EXPECT_DOUBLE_EQ(video.declaredFps, 20.0);
    EXPECT_GE(video.frames, 2);
    ASSERT_EQ(video.pictures.size(), 1u);

    // The show starts at the default offset of -0.04 s.
    auto run = testsupport::runFrameTool("--offset -0.04 --at 0 --out " + folder);
    ASSERT_EQ(run.status, 0) << run.output;
    auto first = testsupport::readPngFile(folder + "/0.000.png");
    ASSERT_EQ(first.width, W);
    auto difference = compareRgb(video.pictures[0], first.rgba);
    EXPECT_EQ(difference.largest, 0) << "mean " << difference.mean;
}

} // namespace
