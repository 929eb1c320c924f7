// Costs of the greets scene on the real driver: building it, one frame, the
// whole scene played through (with its longest frame), and the fifteen
// flashing rings of one camera pass.
#include "BenchContext.h"
#include "platform/sdl/Display.h"
#include "registry/DemoResources.h"
#include "scenes/FlashRing.h"
#include "scenes/GreetsScene.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {

double firstConstructionMs = 0; // the first scene, with the shared objects it creates

// The headless window and context, and the scene, once per process.
GreetsScene& scene()
{
    static GreetsScene* built = nullptr;
    if (built)
        return *built;
    openContext();
    const auto start = std::chrono::steady_clock::now();
    built = new GreetsScene(new DemoResources());
    glFinish();
    firstConstructionMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return *built;
}

// A further scene: the greetings texture loaded again, eight cards and
// fifteen rings made (the shared objects exist by now). The first one's time,
// with the rhythm animations, pbuffer and screen copies it creates, the jitter
// table and the outline list, is the counter first_ms.
void BM_GreetsSceneConstruction(benchmark::State& state)
{
    GreetsScene& first = scene();
    DemoResources* resources = new DemoResources();
    for (auto _ : state) {
        GreetsScene* built = new GreetsScene(resources);
        glFinish();
        benchmark::DoNotOptimize(built);
        delete built;
    }
    (void)first;
    state.counters["first_ms"] = firstConstructionMs;
}
BENCHMARK(BM_GreetsSceneConstruction)->Unit(benchmark::kMillisecond);

// All 32 beats at 20 ms a frame, as the frame tool steps them: the time per
// play-through, and the longest single frame as a counter.
void BM_GreetsScenePlayThrough(benchmark::State& state)
{
    GreetsScene& greets = scene();
    double longest = 0;
    for (auto _ : state) {
        for (float t = 0; t < greets.duration; t += 0.02f) {
            const auto start = std::chrono::steady_clock::now();
            greets.render(t);
            glFinish();
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            longest = std::max(longest, took.count());
        }
    }
    state.counters["longest_ms"] = longest;
}
BENCHMARK(BM_GreetsScenePlayThrough)->Unit(benchmark::kMillisecond)->Iterations(1);

// Frames 20 ms apart through the scene's 32 beats, over and over.
void BM_GreetsSceneFrame(benchmark::State& state)
{
    GreetsScene& greets = scene();
    float t = 0;
    for (auto _ : state) {
        greets.render(t);
        glFinish();
        t += 0.02f;
        if (t >= greets.duration)
            t = 0;
    }
}
BENCHMARK(BM_GreetsSceneFrame)->Unit(benchmark::kMicrosecond);

// One pass of pass 1's camera over every ring, all of them mid-flash.
void BM_GreetsRingsOnePass(benchmark::State& state)
{
    GreetsScene& greets = scene();
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60, 4.0 / 3.0, 1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(20, 0, 0, 0, 0, 0, 0, 1, 0);
    float drive = 0;
    for (auto _ : state) {
        for (auto& ring : greets.rings) {
            ring->flashTimer = 1;
            ring->updateRing(drive);
            ring->weight = 1;
            ring->inverted = 0;
            ring->render(0);
        }
        glFinish();
        drive += 0.01f;
    }
}
BENCHMARK(BM_GreetsRingsOnePass)->Unit(benchmark::kMicrosecond);

} // namespace
