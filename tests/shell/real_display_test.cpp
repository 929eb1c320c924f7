// The show on a real X server as a person sees it: full screen at several
// desktop sizes, with and without a window manager, and in a resized window.
//
// Each case starts its own Xvfb on a free display number (and openbox when
// asked), plays the show there for a few seconds, freezes it, grabs the
// screen with XGetImage and compares what is shown, scaled back, with the
// frame tool's pictures of the same scene: the whole picture must be there,
// scaled to fit, centred, with black bars around it. Skipped only where
// Xvfb cannot start.
#include "platform/media/PngFile.h"
#include "support/FrameRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// After gtest: Xlib's macros (None, Bool, Status) would clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The show as it starts, with no options: the intro's picture is busy and
// moving from its first frame on.
constexpr double kCandidateStep = 0.01;         // seconds between the frame tool's pictures
constexpr double kCandidateSpan = 4.0;          // seconds of the scene they cover
constexpr int kThumbWidth = 160, kThumbHeight = 120;

// A child process, ended (by its id) when the object goes.
struct Child {
    pid_t pid = -1;
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }

    // Starts args[0] (looked up on PATH) with `env`, its output going to
    // `log`. The child is ended with the test's process, however that ends.
    bool start(const std::vector<std::string>& args, const std::vector<std::string>& env,
               const std::string& log)
    {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        if (!onPath(args[0]))
            return false;
        const pid_t parent = getpid();
        pid = fork();
        if (pid < 0)
            return false;
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
            int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int in = open("/dev/null", O_RDONLY);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
            }
            if (in >= 0)
                dup2(in, 0);
            execvpe(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        return true;
    }
    static bool onPath(const std::string& program)
    {
        if (program.find('/') != std::string::npos)
            return access(program.c_str(), X_OK) == 0;
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "/usr/bin:/bin";
        for (size_t at = 0; at <= dirs.size();) {
            size_t end = dirs.find(':', at);
            if (end == std::string::npos)
                end = dirs.size();
            if (access((dirs.substr(at, end - at) + "/" + program).c_str(), X_OK) == 0)
                return true;
            at = end + 1;
        }
        return false;
    }
    int exitStatus = -1; // waitpid's status once the child has ended
    bool running()
    {
        if (pid <= 0)
            return false;
        int status;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            exitStatus = status;
            pid = -1;
        }
        return ended == 0;
    }
    void signal(int sig)
    {
        if (pid > 0)
            kill(pid, sig);
    }
    void stop()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGCONT);
        kill(pid, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

std::string readFile(const std::string& path)
{
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// The environment of the tests without the video and audio drivers they
// force, plus `extra`.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("SDL_VIDEODRIVER=", 0) == 0 || entry.rfind("SDL_AUDIODRIVER=", 0) == 0 ||
            entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            entry.rfind("LP_NUM_THREADS=", 0) == 0)
            continue;
        // A variable `extra` sets replaces the test's own.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        if (std::any_of(extra.begin(), extra.end(), [&name](const std::string& x) { return x.rfind(name, 0) == 0; }))
            continue;
        env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Windows come and go on the server while the test looks (the show's start-up
// makes and drops some): an error about one that is gone is no failure.
int ignoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

bool displayNumberFree(int n)
{
    struct stat info;
    return stat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &info) != 0 &&
           stat(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), &info) != 0;
}

// An Xvfb of its own, on the first free display number from a start that
// depends on the process, so that tests running side by side do not meet.
struct XServer {
    Child process;
    std::string name; // ":93"
    Display* display = nullptr;
    std::string failure;

    bool start(int width, int height, const std::string& folder)
    {
        for (int attempt = 0, n = 90 + getpid() % 300; attempt < 20; ++attempt, ++n) {
            if (!displayNumberFree(n))
                continue;
            name = ":" + std::to_string(n);
            std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
            if (!process.start({"Xvfb", name, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                               environmentWith({}), folder + "/xvfb.log")) {
                failure = "Xvfb cannot be run (is the xvfb package installed?)";
                return false;
            }
            for (int i = 0; i < 500 && process.running(); ++i) {
                display = XOpenDisplay(name.c_str());
                if (display) {
                    XSetErrorHandler(ignoreXErrors);
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            process.stop();
        }
        failure = "Xvfb did not start: " + readFile(folder + "/xvfb.log");
        return false;
    }
    ~XServer()
    {
        if (display)
            XCloseDisplay(display);
    }
};

bool windowManagerRuns(Display* display)
{
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                    XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
                 items == 1;
    if (data)
        XFree(data);
    return found;
}

// The top-level window called "Quorvex" (under a manager, inside its frame).
Window findShowWindow(Display* display, Window under)
{
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, under, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (std::strcmp(name, "Quorvex") == 0)
                found = children[i];
            XFree(name);
        }
        if (!found)
            found = findShowWindow(display, children[i]);
    }
    if (children)
        XFree(children);
    return found;
}

// openbox on the server, running once it says so on the root window.
testing::AssertionResult startWindowManager(Child& manager, const XServer& server,
                                            const std::string& folder)
{
    if (!manager.start({"openbox"}, environmentWith({"DISPLAY=" + server.name}),
                       folder + "/openbox.log"))
        return testing::AssertionFailure() << "openbox cannot be run (is the openbox package installed?)";
    for (int i = 0; i < 500 && !windowManagerRuns(server.display); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!windowManagerRuns(server.display))
        return testing::AssertionFailure() << "openbox did not start: " << readFile(folder + "/openbox.log");
    return testing::AssertionSuccess();
}

// The show on the server with these options, from the build folder.
testing::AssertionResult startShow(Child& show, const XServer& server,
                                   const std::vector<std::string>& options, const std::string& folder,
                                   const std::vector<std::string>& environment = {})
{
    std::vector<std::string> args = {QX_BUILD_DIR "/quorvex"};
    args.insert(args.end(), options.begin(), options.end());
    if (chdir(QX_BUILD_DIR) != 0)
        return testing::AssertionFailure() << "no build folder " << QX_BUILD_DIR;
    std::vector<std::string> env = {"DISPLAY=" + server.name, "SDL_AUDIODRIVER=dummy", "LP_NUM_THREADS=2"};
    env.insert(env.end(), environment.begin(), environment.end());
    if (!show.start(args, environmentWith(env), folder + "/show.log"))
        return testing::AssertionFailure() << "the show cannot be started";
    return testing::AssertionSuccess();
}

struct Rgb {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels; // 3 bytes a pixel, top row first
    const unsigned char* at(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 3]; }
};

Rgb grab(Display* display, Window window)
{
    Rgb out;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return out;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return out;
    out.width = attributes.width;
    out.height = attributes.height;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            unsigned char* d = &out.pixels[(static_cast<size_t>(y) * out.width + x) * 3];
            d[0] = static_cast<unsigned char>((p >> 16) & 255);
            d[1] = static_cast<unsigned char>((p >> 8) & 255);
            d[2] = static_cast<unsigned char>(p & 255);
        }
    XDestroyImage(image);
    return out;
}

struct Rect {
    int left, top, width, height;
};

// Where a 4:3 picture goes in a width x height window: as large as fits,
// aspect kept, centred (the rounding of the display layer).
Rect fitted(int width, int height)
{
    int w = width, h = width * 480 / 640;
    if (h > height) {
        h = height;
        w = height * 640 / 480;
    }
    return {(width - w) / 2, (height - h) / 2, w, h};
}

// The area average of `rect` in an RGB picture, as a small thumbnail.
std::vector<float> thumbnail(const unsigned char* pixels, int stride, int channels, Rect rect)
{
    std::vector<float> out(kThumbWidth * kThumbHeight * 3, 0.0f);
    for (int ty = 0; ty < kThumbHeight; ++ty) {
        int y0 = rect.top + ty * rect.height / kThumbHeight;
        int y1 = rect.top + (ty + 1) * rect.height / kThumbHeight;
        for (int tx = 0; tx < kThumbWidth; ++tx) {
            int x0 = rect.left + tx * rect.width / kThumbWidth;
            int x1 = rect.left + (tx + 1) * rect.width / kThumbWidth;
            float sum[3] = {0, 0, 0};
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += pixels[(static_cast<size_t>(y) * stride + x) * channels + c];
            float n = static_cast<float>(std::max(1, (y1 - y0) * (x1 - x0)));
            for (int c = 0; c < 3; ++c)
                out[(ty * kThumbWidth + tx) * 3 + c] = sum[c] / n;
        }
    }
    return out;
}

// How alike two thumbnails are, from -1 to 1 (the correlation of their
// pixels): brightness and contrast aside, so that a fade between the frame
// tool's pictures does not count, while a picture cropped, shifted or scaled
// wrongly does.
float likeness(const std::vector<float>& a, const std::vector<float>& b)
{
    double meanA = 0, meanB = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        meanA += a[i];
        meanB += b[i];
    }
    meanA /= a.size();
    meanB /= b.size();
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        double x = a[i] - meanA, y = b[i] - meanB;
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? static_cast<float>(ab / std::sqrt(aa * bb)) : 0.0f;
}

float meanLevel(const std::vector<float>& a)
{
    double sum = 0;
    for (float v : a)
        sum += v;
    return static_cast<float>(sum / a.size());
}

// The frame tool's pictures of the show's first seconds, as thumbnails.
const std::vector<std::vector<float>>& candidates()
{
    static const std::vector<std::vector<float>> all = [] {
        std::vector<std::vector<float>> out;
        std::string folder = testsupport::freshFolder("real-display-frames");
        char arguments[256];
        std::snprintf(arguments, sizeof arguments, "--step %.3f --every %.3f --until %.3f --out '%s'",
                      kCandidateStep, kCandidateStep, kCandidateSpan, folder.c_str());
        testsupport::FrameRun run = testsupport::runFrameTool(arguments);
        EXPECT_EQ(run.status, 0) << run.output;
        for (int k = 0; k * kCandidateStep <= kCandidateSpan + 1e-9; ++k) {
            char name[64];
            std::snprintf(name, sizeof name, "/%.3f.png", k * kCandidateStep);
            testsupport::Picture picture = testsupport::readPngFile(folder + name);
            if (picture.rgba.empty())
                break;
            out.push_back(thumbnail(picture.rgba.data(), picture.width, 4, {0, 0, 640, 480}));
        }
        return out;
    }();
    return all;
}

struct Match {
    int index = -1;
    float likeness = -1.0f;
};

Match bestMatch(const std::vector<float>& shown)
{
    Match best;
    const auto& all = candidates();
    for (size_t i = 0; i < all.size(); ++i) {
        float l = likeness(shown, all[i]);
        if (l > best.likeness)
            best = {static_cast<int>(i), l};
    }
    return best;
}

// Pixels outside the picture's place that are not black (a one-pixel seam
// along the picture's edge is left out: filtering may reach it).
long litBarPixels(const Rgb& shot, Rect r)
{
    long lit = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            bool inside = x >= r.left - 1 && x <= r.left + r.width && y >= r.top - 1 && y <= r.top + r.height;
            const unsigned char* p = shot.at(x, y);
            if (!inside && (p[0] | p[1] | p[2]))
                ++lit;
        }
    return lit;
}

struct Case {
    const char* what;
    int desktopWidth, desktopHeight;
    bool windowManager;
    int resizeWidth, resizeHeight; // > 0: windowed, the window resized to this
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.what;
}

class RealDisplay : public testing::TestWithParam<Case> {};

// A likeness at or over this is the same picture; the wrong placement or
// scale gives far less (0.43 for the cropped picture of a broken full
// screen). A shown frame that falls between two of the frame tool's during
// a crossfade scores about 0.89 on a loaded machine.
constexpr float kSamePicture = 0.8f;

// The pictures are matched against the show's own clock; under the
// sanitizers the show runs several times slower and what it shows at a
// moment is no longer comparable. The placement is the same in every build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST_P(RealDisplay, ShowsTheWholePictureScaledCentredBetweenBlackBars)
{
    if (kSanitized)
        GTEST_SKIP() << "the real display is compared in the normal build only";
    const Case& c = GetParam();
    const std::string folder = testsupport::freshFolder(std::string("real-display-") + c.what);
    XServer server;
    if (!server.start(c.desktopWidth, c.desktopHeight, folder))
        GTEST_SKIP() << "no real-display test here: " << server.failure;
    ASSERT_FALSE(candidates().empty());
    Display* display = server.display;
    Window root = DefaultRootWindow(display);

    Child manager;
    if (c.windowManager) {
        ASSERT_TRUE(startWindowManager(manager, server, folder));
    }

    const bool windowed = c.resizeWidth > 0;
    Child show;
    ASSERT_TRUE(startShow(show, server, windowed ? std::vector<std::string>{"/w"} : std::vector<std::string>{},
                          folder));

    // Wait for the show's window (and, windowed, resize it).
    Window window = 0;
    for (int i = 0; i < 3000 && show.running() && !window; ++i) {
        window = findShowWindow(display, root);
        if (!window)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(window, 0u) << readFile(folder + "/show.log");
    if (windowed) {
        XMoveResizeWindow(display, window, 0, 0, static_cast<unsigned>(c.resizeWidth),
                          static_cast<unsigned>(c.resizeHeight));
        XSync(display, False);
    }
    // Full screen is judged on the whole screen, a window on its own area.
    const Window grabbed = windowed ? window : root;
    const int areaWidth = windowed ? c.resizeWidth : c.desktopWidth;
    const int areaHeight = windowed ? c.resizeHeight : c.desktopHeight;
    const Rect place = fitted(areaWidth, areaHeight);

    // Watch until the show appears, let it play on, then freeze it and judge
    // the picture on the screen.
    const auto deadline = Clock::now() + std::chrono::seconds(90);
    Match first;
    float closest = -1.0f; // the best likeness seen, for the failure message
    while (show.running() && Clock::now() < deadline) {
        Rgb shot = grab(display, grabbed);
        if (shot.width == areaWidth && shot.height == areaHeight) {
            std::vector<float> shown = thumbnail(shot.pixels.data(), shot.width, 3, place);
            Match m = bestMatch(shown);
            if (meanLevel(shown) > 4.0f)
                closest = std::max(closest, m.likeness);
            if (meanLevel(shown) > 4.0f && m.likeness >= kSamePicture) {
                first = m;
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GE(first.index, 0) << "the show never appeared as it should on " << c.what
                              << " (best likeness " << closest << ")\n"
                              << readFile(folder + "/show.log");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    show.signal(SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Rgb shot = grab(display, grabbed);
    show.stop();

    ASSERT_EQ(shot.width, areaWidth);
    ASSERT_EQ(shot.height, areaHeight);
    std::vector<float> shown = thumbnail(shot.pixels.data(), shot.width, 3, place);
    Match m = bestMatch(shown);
    EXPECT_GT(meanLevel(shown), 4.0f) << "the picture is dark";
    if (m.likeness < kSamePicture) {
        // Keep what was shown, for a look.
        std::vector<unsigned char> rgba;
        for (size_t i = 0; i < shot.pixels.size(); i += 3)
            rgba.insert(rgba.end(), {shot.pixels[i], shot.pixels[i + 1], shot.pixels[i + 2], 255});
        writePng(folder + "/shown.png", shot.width, shot.height, rgba.data());
    }
    EXPECT_GE(m.likeness, kSamePicture) << "best frame-tool picture at " << m.index * kCandidateStep
                                          << " s; what was shown is in " << folder << "/shown.png";
    long lit = litBarPixels(shot, place);
    EXPECT_EQ(lit, 0) << "the bars around the picture are not black";
    // Full screen draws the largest 4:3 picture the screen holds, shown 1:1
    // (1280x720 holds 960x720); a 640x480 one says nothing.
    if (!windowed && !(place.width == 640 && place.height == 480)) {
        const std::string drawing = "quorvex: drawing a " + std::to_string(place.width) + "x" +
                                    std::to_string(place.height) + " picture";
        EXPECT_NE(readFile(folder + "/show.log").find(drawing), std::string::npos)
            << readFile(folder + "/show.log");
    }
    std::printf("real display %s: picture at (%d, %d) %dx%d, likeness %.3f to the frame tool's at "
                "%.2f s; %ld lit pixels in the bars\n",
                c.what, place.left, place.top, place.width, place.height, m.likeness,
                m.index * kCandidateStep, lit);
}

const Case kCases[] = {
    {"1280x720", 1280, 720, false, 0, 0},
    {"1024x768", 1024, 768, false, 0, 0},
    {"800x600", 800, 600, false, 0, 0},
    {"1280x720_openbox", 1280, 720, true, 0, 0},
    {"window_1000x500", 1280, 720, false, 1000, 500},
};

// Where a window is and how large, in its parent (the root for a top-level
// window).
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Geometry& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

std::ostream& operator<<(std::ostream& out, const Geometry& g)
{
    return out << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

Geometry geometryOf(Display* display, Window window)
{
    XWindowAttributes attributes;
    if (!window || !XGetWindowAttributes(display, window, &attributes))
        return {};
    return {attributes.x, attributes.y, attributes.width, attributes.height};
}

// The window under the root that holds `window`: a manager's frame, or the
// window itself.
Window topLevelOf(Display* display, Window window)
{
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            return window;
        window = parent;
    }
}

struct Point {
    int x = -1, y = -1;
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

std::ostream& operator<<(std::ostream& out, const Point& p)
{
    return out << "(" << p.x << ", " << p.y << ")";
}

Point pointer(Display* display)
{
    Window root = 0, child = 0;
    Point p;
    int windowX, windowY;
    unsigned buttons;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &p.x, &p.y, &windowX,
                       &windowY, &buttons))
        return {};
    return p;
}

void movePointer(Display* display, Point to)
{
    XWarpPointer(display, 0, DefaultRootWindow(display), 0, 0, 0, 0, to.x, to.y);
    XSync(display, False);
}

// Pixels of a grab that are not black.
long litPixels(const Rgb& shot)
{
    long lit = 0;
    for (size_t i = 0; i < shot.pixels.size(); i += 3)
        if (shot.pixels[i] | shot.pixels[i + 1] | shot.pixels[i + 2])
            ++lit;
    return lit;
}

void keepShot(const Rgb& shot, const std::string& path)
{
    std::vector<unsigned char> rgba;
    for (size_t i = 0; i < shot.pixels.size(); i += 3)
        rgba.insert(rgba.end(), {shot.pixels[i], shot.pixels[i + 1], shot.pixels[i + 2], 255});
    writePng(path, shot.width, shot.height, rgba.data());
}

struct StartCase {
    const char* what;
    int desktopWidth, desktopHeight;
    bool windowManager;
    bool windowed; // option /w
};

void PrintTo(const StartCase& c, std::ostream* out)
{
    *out << c.what;
}

class RealDisplayStart : public testing::TestWithParam<StartCase> {};

// The show opens one window, in its final mode from the moment it is first
// shown: full screen covers the screen from its first map on, with no frame
// and no 640x480 window first; /w is one framed 640x480 window. Watched from
// outside through the root window's events (every window mapped, moved or
// resized under the root, in order), and through what the screen shows until
// the loading picture: black, then the picture, nothing in between.
TEST_P(RealDisplayStart, OneWindowInItsFinalModeFromItsFirstMap)
{
    const StartCase& c = GetParam();
    const std::string folder = testsupport::freshFolder(std::string("real-display-start-") + c.what);
    XServer server;
    if (!server.start(c.desktopWidth, c.desktopHeight, folder))
        GTEST_SKIP() << "no real-display test here: " << server.failure;
    Display* display = server.display;
    const Window root = DefaultRootWindow(display);
    Child manager;
    if (c.windowManager) {
        ASSERT_TRUE(startWindowManager(manager, server, folder));
    }
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    Child show;
    ASSERT_TRUE(startShow(show, server, c.windowed ? std::vector<std::string>{"/w"} : std::vector<std::string>{},
                          folder));

    struct Mapped {
        Window window;
        Geometry atMap;
        std::vector<Geometry> later; // every move or resize after the map
    };
    std::map<Window, Geometry> under; // the root's children, as they are now
    std::vector<Mapped> mapped;
    int unmapped = 0;
    auto take = [&](const XEvent& e) {
        switch (e.type) {
        case CreateNotify:
            if (e.xcreatewindow.parent == root)
                under[e.xcreatewindow.window] = {e.xcreatewindow.x, e.xcreatewindow.y,
                                                 e.xcreatewindow.width, e.xcreatewindow.height};
            break;
        case ConfigureNotify:
            if (e.xconfigure.event == root) {
                Geometry g{e.xconfigure.x, e.xconfigure.y, e.xconfigure.width, e.xconfigure.height};
                under[e.xconfigure.window] = g;
                for (Mapped& m : mapped)
                    if (m.window == e.xconfigure.window)
                        m.later.push_back(g);
            }
            break;
        case ReparentNotify:
            if (e.xreparent.event == root && e.xreparent.parent != root)
                under.erase(e.xreparent.window);
            break;
        case MapNotify:
            if (e.xmap.event == root && !e.xmap.override_redirect)
                mapped.push_back({e.xmap.window, under[e.xmap.window], {}});
            break;
        case UnmapNotify:
            if (e.xunmap.event == root)
                for (const Mapped& m : mapped)
                    if (m.window == e.xunmap.window)
                        ++unmapped;
            break;
        }
    };

    // Until the loading picture has been on the screen a while, or has gone
    // (the black pause before the show).
    const int areaWidth = c.windowed ? 640 : c.desktopWidth;
    const int areaHeight = c.windowed ? 480 : c.desktopHeight;
    const Rect place = fitted(areaWidth, areaHeight);
    Window showWindow = 0;
    int grabs = 0, pictureGrabs = 0, faults = 0;
    bool pictureGone = false;
    std::string firstFault;
    const auto deadline = Clock::now() + std::chrono::seconds(90);
    while (show.running() && Clock::now() < deadline && pictureGrabs < 20 && !pictureGone) {
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            take(e);
        }
        if (!showWindow)
            showWindow = findShowWindow(display, root);
        if (!showWindow || mapped.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        Rgb shot = grab(display, c.windowed ? showWindow : root);
        if (shot.width != areaWidth || shot.height != areaHeight)
            continue;
        ++grabs;
        if (litPixels(shot) == 0) {
            pictureGone = pictureGrabs > 0;
            continue;
        }
        std::vector<float> shown = thumbnail(shot.pixels.data(), shot.width, 3, place);
        if (meanLevel(shown) > 4.0f && litBarPixels(shot, place) == 0) {
            ++pictureGrabs;
            continue;
        }
        // Neither black nor the picture: window outlines, a frame, a part.
        if (faults++ == 0) {
            keepShot(shot, folder + "/fault.png");
            firstFault = "grab " + std::to_string(grabs) + ": " + std::to_string(litPixels(shot)) +
                         " lit pixels, " + std::to_string(litBarPixels(shot, place)) +
                         " of them outside the picture's place";
        }
    }
    const Window top = showWindow ? topLevelOf(display, showWindow) : 0;
    const Geometry client = geometryOf(display, showWindow);
    const Geometry final = geometryOf(display, top);
    show.stop();

    ASSERT_GT(pictureGrabs, 0) << "the loading picture never appeared on " << c.what << "\n"
                               << readFile(folder + "/show.log");
    std::ostringstream list;
    for (const Mapped& m : mapped) {
        list << "\n  window 0x" << std::hex << m.window << std::dec << " mapped at " << m.atMap;
        for (const Geometry& g : m.later)
            list << ", then " << g;
    }
    ASSERT_EQ(mapped.size(), 1u) << "windows shown:" << list.str();
    EXPECT_EQ(mapped[0].window, top) << list.str();
    EXPECT_EQ(unmapped, 0) << "the window was taken off the screen while starting";
    EXPECT_EQ(mapped[0].atMap, final) << "the window was first shown elsewhere:" << list.str();
    for (const Geometry& g : mapped[0].later)
        EXPECT_EQ(g, final) << "the window changed after it was shown:" << list.str();
    if (c.windowed) {
        EXPECT_EQ(client.width, 640);
        EXPECT_EQ(client.height, 480);
    } else {
        EXPECT_EQ(final, (Geometry{0, 0, c.desktopWidth, c.desktopHeight}));
        EXPECT_EQ(client, (Geometry{0, 0, c.desktopWidth, c.desktopHeight}));
    }
    EXPECT_EQ(faults, 0) << faults << " of " << grabs << " grabs were neither black nor the picture; "
                         << "the first (" << firstFault << ") is " << folder << "/fault.png";
    std::printf("start %s: %zu window mapped at %dx%d+%d+%d, %zu changes after; %d grabs, %d of "
                "the picture, %d neither black nor the picture\n",
                c.what, mapped.size(), mapped[0].atMap.width, mapped[0].atMap.height,
                mapped[0].atMap.x, mapped[0].atMap.y, mapped[0].later.size(), grabs, pictureGrabs,
                faults);
}

const StartCase kStartCases[] = {
    {"1024x768", 1024, 768, false, false},
    {"640x480", 640, 480, false, false},
    {"1024x768_window", 1024, 768, false, true},
    {"1024x768_openbox", 1024, 768, true, false},
    {"640x480_openbox", 640, 480, true, false},
    {"1024x768_openbox_window", 1024, 768, true, true},
};

INSTANTIATE_TEST_SUITE_P(Desktops, RealDisplayStart, testing::ValuesIn(kStartCases),
                         [](const testing::TestParamInfo<StartCase>& info) {
                             return std::string(info.param.what);
                         });

void pressAltEnter(Display* display)
{
    const KeyCode alt = XKeysymToKeycode(display, XK_Alt_L);
    const KeyCode enter = XKeysymToKeycode(display, XK_Return);
    XTestFakeKeyEvent(display, alt, True, CurrentTime);
    XTestFakeKeyEvent(display, enter, True, CurrentTime);
    XTestFakeKeyEvent(display, enter, False, CurrentTime);
    XTestFakeKeyEvent(display, alt, False, CurrentTime);
    XSync(display, False);
}

enum class Mode { unsettled, fullScreen, window };

const char* nameOf(Mode mode)
{
    return mode == Mode::fullScreen ? "full screen" : mode == Mode::window ? "the window" : "neither";
}

// How the show's window is on the screen: full screen covers it without a
// frame; the window is 640x480 inside whatever the manager puts around it.
Mode shownMode(Display* display, int desktopWidth, int desktopHeight, Geometry& client, Geometry& top)
{
    const Window window = findShowWindow(display, DefaultRootWindow(display));
    client = geometryOf(display, window);
    top = geometryOf(display, window ? topLevelOf(display, window) : 0);
    const Geometry screen{0, 0, desktopWidth, desktopHeight};
    if (top == screen && client.width == desktopWidth && client.height == desktopHeight)
        return Mode::fullScreen;
    if (window && client.width == 640 && client.height == 480 && !(top == screen))
        return Mode::window;
    return Mode::unsettled;
}

struct SwitchCase {
    const char* what;
    int desktopWidth, desktopHeight;
    bool windowManager;
};

void PrintTo(const SwitchCase& c, std::ostream* out)
{
    *out << c.what;
}

class RealDisplayKeys : public testing::TestWithParam<SwitchCase> {};

// Alt+Enter as a player presses it: from full screen to the 640x480 window,
// and back, and once more. The pointer stays where it is on the screen,
// through the start-up and every switch (hidden in full screen, but in the
// same place).
TEST_P(RealDisplayKeys, AltEnterSwitchesBetweenFullScreenAndTheWindowLeavingThePointer)
{
    const SwitchCase& c = GetParam();
    const std::string folder = testsupport::freshFolder(std::string("real-display-alt-enter-") + c.what);
    XServer server;
    if (!server.start(c.desktopWidth, c.desktopHeight, folder))
        GTEST_SKIP() << "no real-display test here: " << server.failure;
    Display* display = server.display;
    int event, error, major, minor;
    ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor));
    Child manager;
    if (c.windowManager) {
        ASSERT_TRUE(startWindowManager(manager, server, folder));
    }

    // Spots inside the window as well as the screen, away from the centre.
    const int w = c.desktopWidth, h = c.desktopHeight;
    const Point spots[] = {{w / 2 + 150, h / 2 + 100}, {w / 2 - 120, h / 2 - 90}, {w / 2 + 40, h / 2 - 150}};
    movePointer(display, spots[0]);

    Child show;
    ASSERT_TRUE(startShow(show, server, {}, folder));
    auto waitFor = [&](Mode wanted) {
        const auto deadline = Clock::now() + std::chrono::seconds(90);
        Geometry client, top;
        Mode mode = Mode::unsettled;
        while (show.running() && Clock::now() < deadline) {
            mode = shownMode(display, w, h, client, top);
            if (mode == wanted)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "the show is in " << nameOf(mode) << " (window " << client << " in "
                      << top << "), not in " << nameOf(wanted) << "\n"
                      << readFile(folder + "/show.log");
        return false;
    };
    // The switch has moved the pointer, if it does, before the window takes
    // its new place; a few of the show's frames later it is where it stays.
    auto pointerAfterSwitch = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return pointer(display);
    };

    ASSERT_TRUE(waitFor(Mode::fullScreen));
    EXPECT_EQ(pointerAfterSwitch(), spots[0]) << "after the start-up";
    // The keys wait in the queue until the show's loop takes them.
    pressAltEnter(display);
    ASSERT_TRUE(waitFor(Mode::window));
    EXPECT_EQ(pointerAfterSwitch(), spots[0]) << "from full screen to the window";
    movePointer(display, spots[1]);
    pressAltEnter(display);
    ASSERT_TRUE(waitFor(Mode::fullScreen));
    EXPECT_EQ(pointerAfterSwitch(), spots[1]) << "from the window to full screen";
    movePointer(display, spots[2]);
    pressAltEnter(display);
    ASSERT_TRUE(waitFor(Mode::window));
    EXPECT_EQ(pointerAfterSwitch(), spots[2]) << "from full screen to the window, again";
    EXPECT_TRUE(show.running()); // the keys did not end the show
}

const SwitchCase kSwitchCases[] = {
    {"1024x768", 1024, 768, false},
    {"1024x768_openbox", 1024, 768, true},
    {"640x480_openbox", 640, 480, true},
};

INSTANTIATE_TEST_SUITE_P(Desktops, RealDisplayKeys, testing::ValuesIn(kSwitchCases),
                         [](const testing::TestParamInfo<SwitchCase>& info) {
                             return std::string(info.param.what);
                         });

INSTANTIATE_TEST_SUITE_P(Desktops, RealDisplay, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

} // namespace

namespace {

// The screen of `server` as ImageMagick's import grabs it, from outside the
// show: RGB, or empty when import fails.
Rgb grabWithImport(const XServer& server, const std::string& folder)
{
    Rgb out;
    const std::string file = folder + "/import.png";
    std::remove(file.c_str());
    const std::string command = "import -display '" + server.name + "' -window root png:'" + file + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return out;
    testsupport::Picture picture = testsupport::readPngFile(file);
    if (picture.rgba.empty())
        return out;
    out.width = picture.width;
    out.height = picture.height;
    out.pixels.resize(size_t(out.width) * size_t(out.height) * 3);
    for (size_t p = 0; p < size_t(out.width) * size_t(out.height); ++p)
        for (int c = 0; c < 3; ++c)
            out.pixels[p * 3 + c] = picture.rgba[p * 4 + c];
    return out;
}

// Lines the show prints for GL errors (what gluErrorString says for each).
bool reportsAGlError(const std::string& log)
{
    for (const char* text : {"invalid enumerant", "invalid value", "invalid operation", "stack overflow",
                             "stack underflow", "out of memory", "invalid framebuffer operation", "GL error"})
        if (log.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace

// The show drawing through OpenGL ES 3.0 (QUORVEX_GL=es3) on a real X
// server: full screen on a 1280x720 Xvfb, the screen grabbed from outside
// with ImageMagick's import shows the frame tool's picture of the moment,
// scaled to fit and centred between black bars; Escape, pressed through
// XTest, ends the show with status 0 and no GL error in its output.
TEST(RealDisplayEs, TheShowOnOpenGlEsShowsItsPictureAndQuitsCleanly)
{
    const std::string folder = testsupport::freshFolder("real-display-es3");
    if (!Child::onPath("import"))
        GTEST_SKIP() << "no real-display test here: ImageMagick's import is missing";
    XServer server;
    if (!server.start(1280, 720, folder))
        GTEST_SKIP() << "no real-display test here: " << server.failure;
    Display* display = server.display;
    int event, error, major, minor;
    ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor));
    if (!kSanitized) {
        ASSERT_FALSE(candidates().empty());
    }

    // Under the sanitizers the show's leaks are not judged here: on a real
    // display SDL loads the X and D-Bus libraries, whose allocations at exit
    // LeakSanitizer finds in modules already unloaded and cannot name. The
    // off-screen ES tests check the show's own memory with leak detection on.
    std::vector<std::string> environment = {"QUORVEX_GL=es3"};
    if (kSanitized)
        environment.push_back("LSAN_OPTIONS=detect_leaks=0");
    Child show;
    ASSERT_TRUE(startShow(show, server, {}, folder, environment));
    const Rect place = fitted(1280, 720);
    const auto deadline = Clock::now() + std::chrono::seconds(kSanitized ? 240 : 90);
    Match match;
    float closest = -1.0f;
    float level = 0.0f;
    while (show.running() && Clock::now() < deadline) {
        Rgb shot = grabWithImport(server, folder);
        if (shot.width == 1280 && shot.height == 720) {
            std::vector<float> shown = thumbnail(shot.pixels.data(), shot.width, 3, place);
            level = meanLevel(shown);
            // Under the sanitizers the show's clock runs far ahead of its
            // frames: a lit picture in its place is what is judged there.
            if (kSanitized && level > 4.0f && litBarPixels(shot, place) == 0) {
                match.index = 0;
                break;
            }
            if (!kSanitized && level > 4.0f) {
                Match m = bestMatch(shown);
                closest = std::max(closest, m.likeness);
                if (m.likeness >= kSamePicture) {
                    match = m;
                    EXPECT_EQ(litBarPixels(shot, place), 0) << "the bars around the picture are not black";
                    break;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_GE(match.index, 0) << "the show on OpenGL ES never appeared as it should (best likeness " << closest
                              << ", mean level " << level << ")\n"
                              << readFile(folder + "/show.log");
    if (!kSanitized)
        std::printf("real display on OpenGL ES: likeness %.3f to the frame tool's picture at %.2f s\n",
                    match.likeness, match.index * kCandidateStep);

    // Escape, as a player ends the show.
    const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
    XTestFakeKeyEvent(display, escape, True, CurrentTime);
    XTestFakeKeyEvent(display, escape, False, CurrentTime);
    XSync(display, False);
    const auto quitBy = Clock::now() + std::chrono::seconds(kSanitized ? 120 : 30);
    while (show.running() && Clock::now() < quitBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_FALSE(show.running()) << "Escape did not end the show";
    const std::string log = readFile(folder + "/show.log");
    EXPECT_TRUE(WIFEXITED(show.exitStatus) && WEXITSTATUS(show.exitStatus) == 0)
        << "status " << show.exitStatus << "\n" << log;
    EXPECT_FALSE(reportsAGlError(log)) << log;
    EXPECT_EQ(log.find("neither es3 nor desktop"), std::string::npos) << log;
}

// The whole show on the OpenGL ES path under X (the frame tool on an Xvfb,
// its context made through the X server rather than SDL's off-screen
// driver), at quarter-second steps: it exits 0 with no GL error, and it did
// draw through the display, not off-screen.
TEST(RealDisplayEs, TheWholeShowPlaysUnderXWithoutAGlError)
{
    const std::string folder = testsupport::freshFolder("real-display-es3-show");
    XServer server;
    if (!server.start(640, 480, folder))
        GTEST_SKIP() << "no real-display test here: " << server.failure;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const std::string keptDriver = driver ? driver : "";
    unsetenv("SDL_VIDEODRIVER");
    setenv("DISPLAY", server.name.c_str(), 1);
    setenv("QUORVEX_GL", "es3", 1);
    const testsupport::FrameRun run = testsupport::runFrameTool("--step 0.25 --at 208 --out '" + folder + "'");
    unsetenv("QUORVEX_GL");
    unsetenv("DISPLAY");
    if (driver)
        setenv("SDL_VIDEODRIVER", keptDriver.c_str(), 1);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(reportsAGlError(run.output)) << run.output;
    EXPECT_EQ(run.output.find("playing off-screen"), std::string::npos) << run.output;
    testsupport::Picture last = testsupport::readPngFile(folder + "/208.000.png");
    EXPECT_EQ(last.width, 640) << "no picture at the end of the show";
}
