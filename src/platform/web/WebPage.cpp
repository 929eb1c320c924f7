// WebPage.cpp -- the program's side of the page's interface (WebPage.h): the
// page keeps its state in Module.quorvexPage (index.html), read and
// answered here.
#include "platform/web/WebPage.h"

#include <emscripten.h>
#include <cstdlib>

namespace {

EM_JS(char*, qxPageCommandLine, (), {
    var line = (Module.quorvexPage && Module.quorvexPage.commandLine) || "";
    var size = lengthBytesUTF8(line) + 1;
    var text = _malloc(size);
    stringToUTF8(line, text, size);
    return text;
});

EM_JS(int, qxPageStepMode, (), { return Module.quorvexPage && Module.quorvexPage.step ? 1 : 0; });

EM_ASYNC_JS(void, qxPageWaitForStart, (), { await Module.quorvexPage.waitForStart(); });

// The next animation frame, or a macrotask when the page is hidden (no
// animation frames come then, and the show would stop with its music on).
EM_ASYNC_JS(void, qxPageNextFrame, (), {
    Module.quorvexPage.pictureReady();
    await new Promise(function(resolve) {
        var done = false;
        var go = function() { if (!done) { done = true; resolve(); } };
        requestAnimationFrame(go);
        if (document.hidden)
            setTimeout(go, 16);
    });
    Module.quorvexPage.framePresented();
});

EM_JS(double, qxPageCompositorDelay, (), { return Module.quorvexPage.compositorDelayMs / 1000; });

EM_JS(void, qxPageTimelinePicture, (double seconds), { Module.quorvexPage.timelinePicture(seconds); });

EM_ASYNC_JS(double, qxPageNextStep, (), { return await Module.quorvexPage.nextStep(); });

EM_JS(void, qxPageStepDone, (double seconds, int scene), { Module.quorvexPage.stepDone(seconds, scene); });

EM_JS(void, qxPageShowEnded, (int status), { Module.quorvexPage.showEnded(status); });

EM_JS(void, qxPageSetFullscreen, (int on), { Module.quorvexPage.setFullscreen(!!on); });

} // namespace

namespace platform {

std::string pageCommandLine()
{
    char* text = qxPageCommandLine();
    std::string line = text;
    std::free(text);
    return line;
}

bool pageStepMode()
{
    static const bool step = qxPageStepMode() != 0;
    return step;
}

void pageWaitForStart()
{
    qxPageWaitForStart();
}

void pageFramePresented()
{
    qxPageNextFrame();
}

double pageCompositorDelay()
{
    return qxPageCompositorDelay();
}

void pageTimelinePicture(double seconds)
{
    qxPageTimelinePicture(seconds);
}

double pageNextStep()
{
    return qxPageNextStep();
}

void pageStepDone(double seconds, int scene)
{
    qxPageStepDone(seconds, scene);
}

void pageShowEnded(int status)
{
    qxPageShowEnded(status);
}

void pageSetFullscreen(bool fullscreen)
{
    qxPageSetFullscreen(fullscreen ? 1 : 0);
}

} // namespace platform
