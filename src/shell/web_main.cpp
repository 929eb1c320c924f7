// web_main.cpp -- the show's entry point in the browser (the web build): the
// show's start-up and message loop as on the desktop, with the page's steps
// in between: its query as the command line, the start after a click, and
// the frame-step mode in which the page asks for pictures at chosen times.
//
// The loop runs as one call of main(): each swap gives it back to the
// browser until the next animation frame (ASYNCIFY), as every wait does.
#include "platform/sdl/Messages.h"
#include "platform/web/WebPage.h"
#include "shell/CommandLine.h"
#include "shell/Keys.h"
#include "shell/MainLoop.h"
#include "shell/ShellState.h"
#include "shell/Window.h"
#include "scenes/Scene.h"
#include "timeline/Demo.h"
#include "timeline/PictureDelay.h"
#include "timeline/ShowClock.h"

#include "platform/sdl/Display.h"

#include <GL/gl.h>
#include <cstdio>
#include <thread>

namespace {

constexpr double kPauseSeconds = 3.0; // black, between the click and the show

// The timeline time (seconds) of the picture the Demo drew last, as
// Demo::localTime counts it: the moment it is to be shown, predicted when the
// frame began (`shownAt`, wall seconds), on the Demo's clock base.
double drawnTimelineTime(const Demo& demo, double shownAt)
{
    return shownAt - demo.base + demo.timeOffset + demo.syncOffset;
}

// The frame-step mode: pictures at the timeline times the page asks for, the
// frame clock driven in the frame tool's steps from the start scene on, so
// each picture is the one quorvex-frames writes for the same time.
int stepFrames(ShellState& shell, Demo& demo)
{
    constexpr double kStep = 0.02; // seconds, the frame tool's default
    ShowClock& clock = *shell.clock;
    const double base = demo.scenes[demo.current]->start;
    double clockAt = 0.0;
    long k = 0;
    for (double wanted; (wanted = platform::pageNextStep()) >= 0;) {
        for (;;) {
            // The next grid point, or the wanted time before it (as the frame tool).
            double next = k * kStep;
            const bool last = wanted - base <= next + 1e-9;
            if (last && wanted - base < next - 1e-9)
                next = wanted - base;
            else
                ++k;
            if (next + 1e-9 < clockAt)
                break; // a time already passed: the picture on the canvas is the nearest
            clockAt = next;
            clock.driveTo(next);
            demo.prepareFrame();
            const int scene = demo.current;
            const int result = demo.render(static_cast<float>(clock.frameSeconds()));
            glFlush();
            if (last) {
                platform::swapBuffers();
                platform::pageStepDone(base + next, scene);
                break;
            }
            platform::swapBuffers();
            if (result == 1) {
                platform::pageStepDone(-1, scene);
                return 0;
            }
        }
    }
    return 0;
}

int playInPage()
{
    ShellState& shell = theShell();
    shell.fullscreen = false;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bool step = platform::pageStepMode();
    // Timeline times as the frame tool gives them: no offset unless asked.
    if (step)
        shell.timeOffset = 0.0f;
    parseCommandLine(platform::pageCommandLine(), shell);
    // The pause comes after the click: the loading is done by then.
    shell.pauseSeconds = 0.0;
    if (step) {
        shell.playMusic = false;
        shell.followFrameClock = true;
        shell.clock->drive();
    }
    if (!openGlWindow(shell, "Quorvex", platform::kPictureWidth, platform::kPictureHeight, 32))
        return 1;
    if (!startUp(shell))
        return 1;
    Demo& demo = *static_cast<Demo*>(shell.currentEffect);
    platform::pageWaitForStart();
    if (step)
        return stepFrames(shell, demo);

    const double pauseStart = shell.clock->wallSeconds();
    while (shell.clock->wallSeconds() - pauseStart < kPauseSeconds)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    shell.keys.clear();
    while (!shell.quit) {
        platform::Message message;
        if (platform::peekMessage(message)) {
            if (message.id == platform::MessageId::quit) {
                shell.quit = true;
                shell.exitCode = static_cast<int>(message.wParam);
                break;
            }
            windowProc(shell, message);
            continue;
        }
        const double shownAt = shell.clock->wallSeconds() + pictureDelay().predicted();
        renderFrame(shell);
        platform::pageTimelinePicture(drawnTimelineTime(demo, shownAt));
        platform::swapBuffers();
        // The picture is shown once the browser composites it.
        pictureDelay().shown(shell.clock->wallSeconds() + platform::pageCompositorDelay());
        processKeys(shell);
    }
    return shell.exitCode;
}

} // namespace

int main()
{
    const int status = playInPage();
    std::fflush(stdout);
    platform::pageShowEnded(status);
    return status;
}
