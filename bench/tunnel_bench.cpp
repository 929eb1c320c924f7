// Costs of the tunnel scene's frame on the real driver: the off-screen
// ribbon pass with its copy into the wall's texture, the rings, wall and
// tiles, the distortion as the scene runs it, and whole frames played at
// 20 ms steps through the scene (mean and longest).
//   cd build && ./quorvex_bench --benchmark_filter=Tunnel
#include "BenchContext.h"
#include "platform/sdl/Display.h"
#include "render/DsdtEffect.h"
#include "render/OffsetMap.h"
#include "registry/DemoResources.h"
#include "scenes/TunnelEffect.h"
#include "scenes/TunnelScene.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

double firstConstructionMs = 0; // the first scene, with the shared resources it creates

// The headless window, its context and the show's archive, once per process.
TunnelScene& scene()
{
    static std::unique_ptr<DemoResources> resources;
    static std::unique_ptr<TunnelScene> tunnel;
    if (!tunnel) {
        openContext();
        resources = std::make_unique<DemoResources>();
        resources->good = 1;
        const auto start = std::chrono::steady_clock::now();
        tunnel = std::make_unique<TunnelScene>(resources.get());
        firstConstructionMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    return *tunnel;
}

void BM_TunnelOffscreenRibbons(benchmark::State& state)
{
    TunnelScene& tunnel = scene();
    tunnel.render(1.0f); // a frame of the scene hands the tube its pbuffer and copy
    TunnelEffect& tube = *tunnel.tube;
    float x = 0;
    for (auto _ : state) {
        tube.drawOffscreenRibbons(x);
        tube.copyOffscreenRibbons(); // waits until the ribbons are drawn
        glFinish();
        x += 0.05f;
    }
}
BENCHMARK(BM_TunnelOffscreenRibbons)->Unit(benchmark::kMillisecond);

// The window-side tube: rings, wall, tiles, under the scene's camera and fog.
void BM_TunnelRingsWallTiles(benchmark::State& state)
{
    TunnelScene& tunnel = scene();
    tunnel.render(2.0f);
    TunnelEffect& tube = *tunnel.tube;
    float x = 0;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        tube.drawRings();
        tube.drawWall(x);
        tube.drawTiles(x);
        glFinish();
        x += 0.05f;
    }
}
BENCHMARK(BM_TunnelRingsWallTiles)->Unit(benchmark::kMillisecond);

// The map's regeneration, the screen copy and the displaced quad.
void BM_TunnelDistortion(benchmark::State& state)
{
    TunnelScene& tunnel = scene();
    tunnel.messDsdt->damping = 0;
    tunnel.messDsdt->jitter = 1;
    float t = 13;
    for (auto _ : state) {
        tunnel.simpleDsdt->render(t);
        glFinish();
        t += 0.02f;
    }
}
BENCHMARK(BM_TunnelDistortion)->Unit(benchmark::kMillisecond);

// Whole frames of the scene 20 ms apart from its start to its end, as the
// frame tool steps them; the longest frame is reported as "longest_ms".
// Run it alone (--benchmark_filter=SceneFrames) for the scene's first frames
// as the show sees them, right after construction.
void BM_TunnelSceneFrames(benchmark::State& state)
{
    TunnelScene& tunnel = scene();
    double longest = 0;
    int longestAt = 0, frame = 0;
    float t = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        tunnel.render(t);
        glFinish();
        const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
        if (spent.count() > longest) {
            longest = spent.count();
            longestAt = frame;
        }
        ++frame;
        t += 0.02f;
        if (t > tunnel.duration)
            t = 0;
    }
    state.counters["longest_ms"] = longest;
    state.counters["longest_frame"] = longestAt;
}
BENCHMARK(BM_TunnelSceneFrames)->Unit(benchmark::kMillisecond)->Iterations(740);

// Building the scene once the shared resources exist: the 200 ribbon
// curves, the ring's display list, "tunnel.3ds" and one frame's drawing to
// warm the driver; "first_ms" is the first construction in the process,
// with the shared resources it creates and the driver's first preparations.
void BM_TunnelSceneConstruction(benchmark::State& state)
{
    TunnelScene& tunnel = scene();
    DemoResources* resources = static_cast<DemoResources*>(tunnel.tube->resources);
    for (auto _ : state) {
        TunnelScene another(resources);
        benchmark::DoNotOptimize(another.tube.get());
    }
    state.counters["first_ms"] = firstConstructionMs;
}
BENCHMARK(BM_TunnelSceneConstruction)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
