// Cost of one grab of the 640x480 picture into a screen-copy texture (what a
// scene's one-time "Capture" grab does), on the real driver.
#include "BenchContext.h"
#include "platform/sdl/Display.h"
#include "render/CopyScreenTexture.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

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
