// plane_bench.cpp -- the plane scene's per-frame steps: the landscape blend
// on the processor (morphValley, 65 x 65 points) and one whole frame with
// its camera views, drawn on the driver and finished; building the scene;
// the whole scene frame by frame, with its longest frame.
//
// Reads the show's archive; run from the build folder:
//   cd build && ./quorvex_bench --benchmark_filter=Plane
#include "BenchContext.h"
#include "platform/sdl/Display.h"
#include "registry/DemoResources.h"
#include "scenes/PlaneScene.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// One scene for every benchmark of the run: building it prints 200 lines.
PlaneScene& planeScene()
{
    static DemoResources* resources = nullptr;
    static PlaneScene* scene = nullptr;
    if (!scene) {
        openContext();
        resources = new DemoResources();
        resources->good = 1;
        scene = new PlaneScene(resources);
    }
    return *scene;
}

void BM_PlaneMorphValley(benchmark::State& state)
{
    PlaneScene& scene = planeScene();
    float x = 0;
    for (auto _ : state) {
        scene.morphValley(x, 0.9f); // heights scaled, as while the valley grows
        benchmark::DoNotOptimize(scene.mesh.get());
        x = std::fmod(x + 0.37f, 6.0f);
    }
}
BENCHMARK(BM_PlaneMorphValley)->Unit(benchmark::kMicrosecond);

// Argument: the beat rendered (4: one camera; 14.5: two cameras at once).
void BM_PlaneFrame(benchmark::State& state)
{
    PlaneScene& scene = planeScene();
    const float t = float(double(state.range(0)) / 10 * 60 / 130);
    for (auto _ : state) {
        scene.render(t);
        glFinish();
    }
}
BENCHMARK(BM_PlaneFrame)->Arg(40)->Arg(145)->Unit(benchmark::kMillisecond);

// Building the scene: five landscapes, two hundred curves, the picture upload.
void BM_PlaneConstruct(benchmark::State& state)
{
    planeScene(); // the context and the shared resources exist already
    DemoResources* resources = new DemoResources(); // kept: the registry's objects live on
    for (auto _ : state) {
        PlaneScene scene(resources);
        glFinish();
    }
}
BENCHMARK(BM_PlaneConstruct)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole scene on the frame tool's 20 ms step, each frame finished: the
// mean per frame, and the longest frame as a counter.
void BM_PlaneWholeScene(benchmark::State& state)
{
    PlaneScene& scene = planeScene();
    double longest = 0;
    for (auto _ : state) {
        for (float t = 0; t < scene.duration; t += 0.02f) {
            const auto before = std::chrono::steady_clock::now();
            scene.render(t);
            glFinish();
            const double ms = std::chrono::duration<double, std::milli>(
                                  std::chrono::steady_clock::now() - before).count();
            longest = std::max(longest, ms);
        }
    }
    state.counters["frames"] = double(int(scene.duration / 0.02f) + 1);
    state.counters["longest_ms"] = longest;
}
BENCHMARK(BM_PlaneWholeScene)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
