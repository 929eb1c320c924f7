// plane_bench.cpp -- the plane scene's per-frame steps: the landscape blend
// on the processor (morphValley, 65 x 65 points) and one whole frame with
// its camera views, drawn on the driver and finished.
//
// Reads the show's archive; run from the build folder:
//   cd build && ./quorvex_bench --benchmark_filter=Plane
#include "platform/Display.h"
#include "resources/DemoResources.h"
#include "scenes/PlaneScene.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

void openContext()
{
    if (platform::hasContext())
        return;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (!platform::initVideo() || !platform::createWindow("Quorvex bench", 640, 480, false) ||
        !platform::createContext() || !platform::makeCurrent())
        std::abort();
}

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

} // namespace
