// MainLoop.cpp -- frame clock, frame-rate print and the message loop.
//
// The loop never waits for messages: while the window is active it renders
// whenever no message is pending, as fast as buffer swaps allow.
#include "shell/MainLoop.h"

#include "platform/sdl/Display.h"
#include "shell/Capture.h"
#include "platform/sdl/MessageBox.h"
#include "platform/sdl/Messages.h"
#include "shell/CommandLine.h"
#include "shell/Keys.h"
#include "registry/DemoResources.h"
#include "shell/ShellState.h"
#include "shell/StopSignals.h"
#include "shell/Window.h"
#include "timeline/Demo.h"
#include "render/Effect.h"
#include "timeline/PictureDelay.h"
#include "timeline/ShowClock.h"
#include "timeline/SwapHold.h"

#include "platform/sdl/ProcessLimits.h"
#include "platform/sdl/SoundStream.h"
#include "platform/sdl/StandardStreams.h"

#include <GL/gl.h>
#include <cstdio>
#include <new>

namespace {

// The sound output went away during the show (said once): it plays on
// silently, and did not play as made.
bool soundLost = false;

void noticeLostSound()
{
    if (soundLost)
        return;
    const platform::SoundOutputInfo output = platform::soundOutput();
    if (!output.lost)
        return;
    soundLost = true;
    std::printf("sound: the sound output (%s) went away during the show; it plays on silently\n", output.name);
}

// A picture larger than 640x480 that the driver cannot draw fast enough is
// given up once: the rule is below kSlowestRate frames per second over the
// show's seconds 0.5 to 3.5 (the first frames carry start-up work). From
// then on the show draws 640x480, as with option c.
constexpr double kSlowestRate = 50.0;      // frames per second
constexpr double kMeasureFrom = 0.5;       // wall seconds after the show's first frame
constexpr double kMeasureUntil = 3.5;      // wall seconds after the show's first frame

struct SpeedWatch {
    bool done = false;
    double firstFrame = -1.0; // wall seconds
    int frames = 0;           // frames shown in the measured span
};

void watchPictureSpeed(ShellState& shell, SpeedWatch& watch)
{
    if (watch.done)
        return;
    const platform::PictureSize picture = platform::pictureSize();
    if (shell.classicPicture || shell.capture.fileOpen ||
        (picture.width == platform::kPictureWidth && picture.height == platform::kPictureHeight)) {
        watch.done = true;
        return;
    }
    const double now = shell.clock->wallSeconds();
    if (watch.firstFrame < 0)
        watch.firstFrame = now;
    const double since = now - watch.firstFrame;
    if (since > kMeasureFrom && since <= kMeasureUntil)
        ++watch.frames;
    if (since <= kMeasureUntil)
        return;
    watch.done = true;
    const double rate = watch.frames / (kMeasureUntil - kMeasureFrom);
    if (rate >= kSlowestRate)
        return;
    std::printf("quorvex: %.1f fps at %dx%d in the show's first seconds, under %.0f; drawing 640x480 "
                "from now on (/c chooses it from the start)\n",
                rate, picture.width, picture.height, kSlowestRate);
    shell.classicPicture = true;
    platform::setPictureFollowsWindow(false);
    platform::setPictureSize(platform::kPictureWidth, platform::kPictureHeight);
}

} // namespace

int renderFrame(ShellState& shell)
{
    ShowClock& clock = *shell.clock;
    clock.tick();

    int result = 0;
    if (shell.currentEffect) {
        shell.currentEffect->prepareFrame();
        result = shell.currentEffect->render(static_cast<float>(clock.frameSeconds()));
    }
    if (shell.captureOn)
        captureStep(shell);

    if (shell.frameCount == 0)
        shell.fpsTimer = clock.wallSeconds();
    shell.frameCount += 1;
    if (shell.frameCount % 100 == 0) {
        double at = clock.wallSeconds();
        std::printf("fps = %f\n", 100 / (at - shell.fpsTimer));
        shell.fpsTimer = at;
    }

    glFlush();
    if (result == 1)
        shell.quit = true;
    return 1;
}

bool startUp(ShellState& shell)
{
    if (shell.captureRequested) {
        // The file first, so that the first frame of the show is recorded.
        openCapture(shell);
        setCapture(shell, true);
    }
    if (!initDemo(shell)) {
        closeGlWindow(shell);
        if (stopSignal())
            return false; // stopped while loading: nothing failed
        platform::messageBox("Initialization Failed.", "ERROR", platform::BoxButtons::ok,
                             platform::BoxIcon::exclamation);
        return false;
    }
    return true;
}

namespace {

int playShow(int argc, char** argv)
{
    ShellState& shell = theShell();
    shell.fullscreen = true;
    // Progress lines reach a log or a pipe as they are printed, not when
    // the process ends.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    parseCommandLine(joinArguments(argc, argv), shell);
    installStopSignals();

    // Without its archive there is nothing to show: say so before a window
    // opens, and let a script see it.
    std::string why;
    if (!showArchiveReadable(why)) {
        std::printf("quorvex: there is no show without its data: %s\n", why.c_str());
        return 1;
    }

    // No window (no usable video driver) or a failed start-up: the show
    // never ran, which a script must see.
    if (!openGlWindow(shell, "Quorvex", 640, 480, 32))
        return stopSignal() ? stopStatus() : 1;
    const platform::PictureSize picture = platform::pictureSize();
    if (picture.width != platform::kPictureWidth || picture.height != platform::kPictureHeight)
        std::printf("quorvex: drawing a %dx%d picture (/c draws 640x480)\n", picture.width, picture.height);
    if (!startUp(shell))
        return stopSignal() ? stopStatus() : 1;
    shell.keys.clear();
    SpeedWatch speed;

    while (!shell.quit) {
        if (stopSignal()) {
            shell.quit = true;
            break;
        }
        platform::Message message;
        if (platform::peekMessage(message)) {
            if (message.id == platform::MessageId::quit) {
                shell.quit = true;
                shell.exitCode = static_cast<int>(message.wParam);
                break;
            }
            windowProc(shell, message);
        } else if (shell.active) {
            renderFrame(shell);
            holdSwapUntilDue(*shell.clock);
            platform::swapBuffers();
            // The picture is shown: the Demo's next frames count this delay.
            pictureDelay().shown(shell.clock->wallSeconds());
            watchPictureSpeed(shell, speed);
            processKeys(shell);
            noticeLostSound();
        }
    }

    // Members that could not be read were named at the end of loading; the
    // show went on without them, but did not play as made.
    const Demo* demo = static_cast<const Demo*>(shell.currentEffect);
    const bool damaged = demo && !demo->resources->unreadableMembers().empty();
    closeGlWindow(shell);
    std::fflush(stdout);
    if (stopSignal())
        return stopStatus();
    // A capture that failed was said at its close; the run did not do all it
    // was asked to.
    return damaged || shell.capture.failed || soundLost ? 1 : shell.exitCode;
}

} // namespace

int runProgram(const char* program, int (*run)(int, char**), int argc, char** argv)
{
    platform::reserveStandardStreams();
    platform::adaptToProcessLimits(program);
    int status = 1;
    try {
        status = run(argc, argv);
    } catch (const std::bad_alloc&) {
        // The driver or a library ran out of memory where it throws.
        std::fflush(stdout);
        std::fprintf(stderr, "%s: out of memory (a memory limit, or too little memory for the driver)\n",
                     program);
        return 1;
    }
    // After a stop, lines lost to an interrupted or full pipe are part of
    // the stop, whose status stands.
    if (stopSignal()) {
        std::fflush(stdout);
        return status;
    }
    if (!platform::standardOutputWritten(program) && status == 0)
        status = 1;
    return status;
}

int runShow(int argc, char** argv)
{
    return runProgram("quorvex", playShow, argc, argv);
}
