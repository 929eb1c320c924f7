// FrameTool.cpp -- the frame tool's options and its fixed-step loop.
//
// It runs the show's own start-up (loading screen included, without the
// pause and, unless asked, without music) and then renders the Demo with
// the frame clock as its time source.
#include "shell/FrameTool.h"

#include "platform/sdl/Display.h"
#include "platform/media/VideoFile.h"
#include "registry/DemoResources.h"
#include "shell/CommandLine.h"
#include "shell/FrameTimes.h"
#include "shell/MainLoop.h"
#include "platform/media/PngFile.h"
#include "shell/StopSignals.h"
#include "shell/ShellState.h"
#include "shell/VideoExport.h"
#include "shell/Window.h"
#include "timeline/Demo.h"
#include "scenes/GlErrors.h"
#include "scenes/Scene.h"
#include "timeline/ShowClock.h"

#include <GL/gl.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <sys/stat.h>

namespace {

// A number written in decimal (shell/CommandLine.h): no hexadecimal, no
// "inf"; a denormal is a number.
bool readNumber(const char* text, double& value)
{
    return text && readDecimal(text, value);
}

// The latest timeline time an option may name: a day, far past the show's
// 208.6 s, and short enough to print (1e308 would be a 300-digit time).
constexpr double kLatestTime = 86400.0; // seconds

bool readTimes(const char* text, std::vector<double>& times)
{
    std::string list = text ? text : "";
    size_t at = 0;
    while (at <= list.size()) {
        size_t end = list.find(',', at);
        if (end == std::string::npos)
            end = list.size();
        double t;
        if (!readNumber(list.substr(at, end - at).c_str(), t) || std::fabs(t) > kLatestTime)
            return false;
        times.push_back(t);
        at = end + 1;
    }
    return !times.empty();
}

// The widest picture --size takes (the driver may allow less, and says so).
constexpr int kWidestPicture = 16384;

// "WxH" of the show's 4:3 shape with even sides (1440x1080), within bounds.
bool readPictureSize(const char* text, int& width, int& height)
{
    if (!text)
        return false;
    const std::string size = text;
    const size_t x = size.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= size.size() || x > 5 || size.size() - x - 1 > 5)
        return false;
    for (size_t i = 0; i < size.size(); ++i)
        if (i != x && !std::isdigit(static_cast<unsigned char>(size[i])))
            return false;
    const int w = std::atoi(size.substr(0, x).c_str()), h = std::atoi(size.substr(x + 1).c_str());
    if (w < 8 || w > kWidestPicture || w * 3 != h * 4 || h % 2 != 0)
        return false;
    width = w;
    height = h;
    return true;
}

// The picture, top row first, made opaque: the show's alpha means nothing on screen.
std::vector<unsigned char> readOpaquePicture()
{
    const platform::PictureSize picture = platform::pictureSize();
    const int w = picture.width, h = picture.height;
    const size_t row = static_cast<size_t>(w) * 4, bytes = row * h;
    std::vector<unsigned char> bottomUp(bytes), topDown(bytes);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    for (int y = 0; y < h; ++y)
        std::memcpy(&topDown[y * row], &bottomUp[(h - 1 - y) * row], row);
    for (size_t i = 3; i < bytes; i += 4)
        topDown[i] = 255;
    return topDown;
}

// The folder for the pictures, made when missing; false with the reason.
bool makeFolder(const std::string& path, std::string& why)
{
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode))
            why = "it is not a folder";
        return S_ISDIR(info.st_mode);
    }
    if (mkdir(path.c_str(), 0777) == 0)
        return true;
    why = std::strerror(errno);
    return false;
}

// The longest path the system opens.
constexpr size_t kLongestPath = PATH_MAX - 1;

} // namespace

std::string frameToolUsage()
{
    return "usage: quorvex-frames [options]\n"
           "Renders the show off-screen on a fixed time step and writes PNG pictures\n"
           "(640x480 unless --size) at chosen timeline times (seconds from the start\n"
           "of the show), named by the time: 15.500.png. Runs from the folder that\n"
           "holds the data.\n"
           "  --step S     seconds per frame (default 0.02)\n"
           "  --at T,T,..  timeline times to write pictures at\n"
           "  --every S    also a picture every S seconds\n"
           "  --out DIR    folder for the pictures (default .; created if missing)\n"
           "  --until T    stop at timeline time T (default: the last picture asked\n"
           "               for, or the end of the show)\n"
           "  --scene N    start at scene N (0..7), as the show's option s\n"
           "  --offset F   seconds added to scene time, as the show's option t (default 0)\n"
           "  --low        lower quality, as the show's option g\n"
           "  --music      play the soundtrack along\n"
           "  --video FILE write the show (from --scene, up to --until) as a video with\n"
           "               its soundtrack instead of pictures. FILE is a file path ending\n"
           "               in .mp4 (H.264 and AAC) or .mkv (lossless FFV1 and FLAC in\n"
           "               Matroska); it appears only once it is finished\n"
           "  --fps N      frames per second of the video (default 60); frame n shows\n"
           "               the time n/N from the start\n"
           "  --size WxH   the picture's size, 4:3 with even sides, for pictures and\n"
           "               the video (default 640x480; e.g. 1440x1080, 2880x2160);\n"
           "               everything keeps its look, drawn at that size\n"
           "  --help       this text\n"
           "At the end it says each scene's frames per second and the longest frames.\n"
           "Mesa's software rasteriser picks its number of threads; LP_NUM_THREADS sets it.\n"
           "Exit status: 0 when every picture was written and no GL error was raised,\n"
           "1 otherwise, 2 for bad arguments.\n";
}

std::string frameFileName(double t)
{
    char name[64];
    std::snprintf(name, sizeof name, "%.3f.png", t);
    return name;
}

bool parseFrameToolOptions(int argc, char** argv, FrameToolOptions& options, std::string& error)
{
    bool fpsGiven = false;
    std::string picturesAsked; // the first option about pictures
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto needs = [&](const char* what) {
            error = "quorvex-frames: " + quotedText(flag) + " needs " + what;
            return false;
        };
        double number;
        if (flag == "--help") {
            options.help = true;
        } else if (flag == "--low") {
            options.low = true;
        } else if (flag == "--music") {
            options.music = true;
        } else if (flag == "--step") {
            // Finer steps than a millisecond would take hours for one show.
            if (!readNumber(value, number) || number < 0.001)
                return needs("a number of seconds, at least 0.001");
            options.step = number;
            ++i;
        } else if (flag == "--every") {
            // Bounds the number of pictures a run can ask for.
            if (!readNumber(value, number) || number < 0.01)
                return needs("a number of seconds, at least 0.01");
            options.every = number;
            ++i;
        } else if (flag == "--until") {
            if (!readNumber(value, number) || number < 0 || number > kLatestTime)
                return needs("a time in seconds, at most a day");
            options.until = number;
            ++i;
        } else if (flag == "--offset") {
            if (!readNumber(value, number) || !timeOffsetAllowed(number))
                return needs("a number of seconds within the show's length");
            options.timeOffset = static_cast<float>(number);
            ++i;
        } else if (flag == "--scene") {
            if (!readNumber(value, number) || number < 0 || number != std::floor(number) ||
                number > 7)
                return needs("a scene number from 0 to 7");
            options.scene = static_cast<int>(number);
            ++i;
        } else if (flag == "--at") {
            if (!readTimes(value, options.at))
                return needs("a comma-separated list of times");
            ++i;
        } else if (flag == "--video") {
            if (!value || !*value)
                return needs("a file name");
            if (std::strlen(value) > kLongestPath) {
                error = "quorvex-frames: --video needs a file name of at most " + std::to_string(kLongestPath) +
                        " characters, not " + quotedText(value);
                return false;
            }
            // A file path whatever it looks like; its ending picks the kind.
            if (!platform::VideoFile::knownName(value)) {
                error = "quorvex-frames: --video needs a file name ending in " +
                        std::string(platform::VideoFile::knownEndings()) + ", not " + quotedText(value);
                return false;
            }
            options.video = value;
            ++i;
        } else if (flag == "--fps") {
            if (!readNumber(value, number) || number < 1 || number > 240 || number != std::floor(number))
                return needs("a whole number of frames per second from 1 to 240");
            options.fps = static_cast<int>(number);
            ++i;
        } else if (flag == "--size") {
            if (!readPictureSize(value, options.width, options.height))
                return needs("a size WxH of the 4:3 shape with even sides, from 8x6 to 16384x12288 "
                             "(e.g. 1440x1080)");
            ++i;
        } else if (flag == "--out") {
            if (!value || !*value)
                return needs("a folder");
            if (std::strlen(value) > kLongestPath - 32) {
                error = "quorvex-frames: --out needs a folder name short enough for its pictures' paths, not " +
                        quotedText(value);
                return false;
            }
            options.out = value;
            ++i;
        } else {
            error = "quorvex-frames: unknown option " + quotedText(flag) + " (see --help)";
            return false;
        }
        if (flag == "--fps")
            fpsGiven = true;
        if (flag == "--step" || flag == "--at" || flag == "--every" || flag == "--out")
            picturesAsked = flag;
    }
    // A video has a frame at every step of its own rate, and no pictures.
    if (options.video.empty() && fpsGiven) {
        error = "quorvex-frames: --fps needs --video";
        return false;
    }
    if (!options.video.empty() && !picturesAsked.empty()) {
        error = "quorvex-frames: --video writes every frame at --fps, it takes no " + picturesAsked;
        return false;
    }
    return true;
}

namespace {

int runFrames(int argc, char** argv)
{
    FrameToolOptions options;
    std::string error;
    if (!parseFrameToolOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::printf("%s", frameToolUsage().c_str());
        return 0;
    }
    std::string folderWhy;
    if (!makeFolder(options.out, folderWhy)) {
        std::fprintf(stderr, "quorvex-frames: cannot make the folder %s: %s\n", options.out.c_str(),
                     folderWhy.c_str());
        return 1;
    }

    // Off-screen whatever the machine has.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!options.music)
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Mesa's software rasteriser picks its own number of threads;
    // LP_NUM_THREADS, when set, overrides it.

    ShellState& shell = theShell();
    shell.fullscreen = false;
    shell.startScene = options.scene;
    shell.good = options.low ? 0 : 1;
    shell.timeOffset = options.timeOffset;
    shell.pauseSeconds = 0.0;
    shell.playMusic = options.music;
    shell.followFrameClock = true;
    shell.pictureWidth = options.width;
    shell.pictureHeight = options.height;
    // Progress lines reach a log or a pipe as they are printed, not when
    // the process ends.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    installStopSignals();
    std::string why;
    if (!showArchiveReadable(why)) {
        std::printf("quorvex-frames: there is no show without its data: %s\n", why.c_str());
        return 1;
    }
    ShowClock& showTime = *shell.clock;
    showTime.drive();
    if (!openGlWindow(shell, "Quorvex", platform::kPictureWidth, platform::kPictureHeight, 32))
        return stopSignal() ? stopStatus() : 1;
    if (!startUp(shell))
        return stopSignal() ? stopStatus() : 1;
    Demo* demo = static_cast<Demo*>(shell.currentEffect);
    if (!options.video.empty())
        return exportVideo(shell, *demo, options);
    while (glGetError() != GL_NO_ERROR) {
    }

    // Timeline time = frame clock + the start of the scene played first.
    const double base = demo->scenes[demo->current]->start;
    const double showEnd = demo->accumulated;
    std::vector<double> wanted = options.at;
    // Without an end of its own the run goes on until the Demo ends the show;
    // a show still running a second past the sum of its durations has failed.
    double until = options.until;
    bool toTheEnd = until < 0 && (wanted.empty() || options.every > 0);
    if (until < 0)
        until = toTheEnd ? showEnd + 1.0 : *std::max_element(wanted.begin(), wanted.end());
    if (options.every > 0)
        for (long k = 0; base + k * options.every <= std::min(until, showEnd) + 1e-9; ++k)
            wanted.push_back(base + k * options.every);
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());

    // An end before the start scene leaves nothing to draw: say so, as a
    // video does.
    if (options.until >= 0 && options.until < base - 1e-9) {
        std::printf("quorvex-frames: nothing to draw: --until %.3f s is before the start of scene %d "
                    "at %.3f s\n",
                    options.until, demo->current, base);
        return 1;
    }

    int failures = 0;
    size_t next = 0;
    for (; next < wanted.size() && wanted[next] < base - 1e-9; ++next) {
        std::printf("quorvex-frames: %.3f s is before the start scene\n", wanted[next]);
        ++failures;
    }

    int glErrors = 0, frames = 0;
    long scenePrinted = printedGlErrors();
    bool ended = false;
    FrameTimes times;
    const double started = showTime.wallSeconds();
    // A frame is timed from the presentation of the one before to its own
    // presentation (or to its read-back when a picture is written): the
    // driver's threads may still be drawing one frame while the next is
    // submitted, as in the show, and what a frame costs is how long the
    // stream of frames waits for it. Writing a PNG is not part of any frame.
    double presented = started;
    for (long k = 0;;) {
        // The next frame is the next grid point, or a wanted time before it.
        double clock = k * options.step;
        bool wantedNow = next < wanted.size() && wanted[next] - base <= clock + 1e-9;
        if (wantedNow && wanted[next] - base < clock - 1e-9)
            clock = wanted[next] - base;
        else
            ++k;
        if (base + clock > until + 1e-9)
            break;
        if (stopSignal()) {
            std::printf("quorvex-frames: stopped by signal %d at %.3f s\n", stopSignal(), base + clock);
            break;
        }

        showTime.driveTo(clock);
        demo->prepareFrame();
        int sceneIndex = demo->current;
        float sceneStart = demo->scenes[sceneIndex]->start;
        int result = demo->render(static_cast<float>(showTime.frameSeconds()));
        // Presented as the show presents off-screen; a picture to write is
        // read back now, which waits for all of the frame.
        std::vector<unsigned char> picture;
        if (wantedNow)
            picture = readOpaquePicture();
        else
            platform::swapBuffers();
        const double done = showTime.wallSeconds();
        times.add(sceneIndex, base + clock, (done - presented) * 1000.0);
        presented = done;
        ++frames;
        for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
            if (glErrors++ < 10)
                std::printf("quorvex-frames: GL error 0x%04x at %.3f s\n", e, base + clock);
        }
        // Errors a scene printed itself were taken before the check above.
        for (long seen = printedGlErrors(); scenePrinted < seen; ++scenePrinted)
            if (glErrors++ < 10)
                std::printf("quorvex-frames: a scene printed a GL error at %.3f s\n", base + clock);

        for (; wantedNow && next < wanted.size() && wanted[next] - base <= clock + 1e-9; ++next) {
            std::string path = options.out + "/" + frameFileName(wanted[next]);
            const platform::PictureSize size = platform::pictureSize();
            if (writePng(path, size.width, size.height, picture.data()))
                std::printf("quorvex-frames: wrote %s (scene %d, %.3f s into it)\n", path.c_str(),
                            sceneIndex, base + clock - sceneStart);
            else
                ++failures;
        }
        if (wantedNow)
            presented = showTime.wallSeconds();
        if (result == 1) {
            ended = true;
            std::printf("quorvex-frames: show ended at %.3f s\n", base + clock);
            break;
        }
    }
    // The last frames may still be drawing; the run lasts until they are
    // done (unless the driver never finishes them).
    if (!platform::driverStalled())
        glFinish();
    double seconds = showTime.wallSeconds() - started;
    std::printf("quorvex-frames: %d frames in %.2f s (%.0f frames per second)\n", frames, seconds,
                seconds > 0 ? frames / seconds : 0.0);
    std::printf("%s", times.report().c_str());

    if (toTheEnd && !ended && !stopSignal()) {
        std::printf("quorvex-frames: the show did not end by %.3f s\n", until);
        ++failures;
    }
    for (; next < wanted.size(); ++next) {
        if (stopSignal())
            std::printf("quorvex-frames: no picture at %.3f s: stopped by signal %d\n", wanted[next],
                        stopSignal());
        else
            std::printf("quorvex-frames: no picture at %.3f s: %s\n", wanted[next],
                        ended ? "the show had ended" : "past --until");
        ++failures;
    }
    if (glErrors)
        std::printf("quorvex-frames: %d GL errors\n", glErrors);
    // The window and context go with the process: tearing the driver down
    // first only adds its own leaks to a sanitizer's report.
    std::fflush(stdout);
    if (stopSignal())
        return stopStatus();
    const bool damaged = !demo->resources->unreadableMembers().empty();
    return failures || glErrors || damaged ? 1 : 0;
}

} // namespace

int runFrameTool(int argc, char** argv)
{
    return runProgram("quorvex-frames", runFrames, argc, argv);
}
