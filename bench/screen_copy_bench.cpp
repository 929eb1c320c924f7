// Cost of one grab of the 640x480 picture into a screen-copy texture (what a
// scene's one-time "Capture" grab does), on the real driver.
#include "platform/Display.h"
#include "render/CopyScreenTexture.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void openContext()
{
    static bool open = false;
    if (open)
        return;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (!platform::initVideo() || !platform::createWindow("Quorvex bench", 640, 480, false) ||
        !platform::createContext() || !platform::makeCurrent())
        std::abort();
    open = true;
}

void BM_GrabPicture640x480(benchmark::State& state)
{
    openContext();
    CopyScreenTexture capture(640, 480, false);
    glClearColor(0.2f, 0.4f, 0.6f, 1);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        capture.copy(0, 0, 0, 0);
        glFinish();
    }
}
BENCHMARK(BM_GrabPicture640x480)->Unit(benchmark::kMillisecond);

} // namespace
