// Costs of the line-cube scene's per-frame steps on the real driver: the 200
// ribbon curves built, the ribbons' strokes computed (200 x 16 curve
// evaluations and cube projections) and drawn (3 x 15 segments each), one
// disc with grid and cells, and the whole scene frame by frame.
// Run from the build folder (the scene reads the show's archive):
//   cd build && ./quorvex_bench --benchmark_filter=LineCube
#include "BenchContext.h"
#include "platform/sdl/Display.h"
#include "registry/DemoResources.h"
#include "scenes/LineCubeScene.h"
#include "scenes/SplineRibbons.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// Standard output goes nowhere while one lives: the "completed spline"
// lines would fill the report.
struct QuietStdout {
    QuietStdout()
    {
        std::fflush(stdout);
        saved = dup(1);
        const int sink = open("/dev/null", O_WRONLY);
        dup2(sink, 1);
        close(sink);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
    int saved;
};

// One scene per process: it loads the archive and draws from the random
// sequence like the show.
LineCubeScene* scene()
{
    static DemoResources* resources = nullptr;
    static LineCubeScene* shared = nullptr;
    if (!shared) {
        openContext();
        resources = new DemoResources();
        QuietStdout quiet;
        shared = new LineCubeScene(resources);
    }
    return shared;
}

void LineCube_BuildRibbonCurves(benchmark::State& state)
{
    QuietStdout quiet;
    for (auto _ : state) {
        auto ribbons = std::make_unique<SplineRibbons>();
        benchmark::DoNotOptimize(ribbons.get());
    }
}
BENCHMARK(LineCube_BuildRibbonCurves)->Unit(benchmark::kMicrosecond);

// The whole scene built as the loading step builds it (archive members,
// curves, grid list, rose curve, overlays), with the shared resources made.
void LineCube_Construction(benchmark::State& state)
{
    scene(); // the registry's shared objects exist from here on
    DemoResources* resources = new DemoResources();
    {
        QuietStdout quiet;
        delete new LineCubeScene(resources); // creates what the registry shares
    }
    for (auto _ : state) {
        QuietStdout quiet;
        auto fresh = std::make_unique<LineCubeScene>(resources);
        glFinish();
        benchmark::DoNotOptimize(fresh.get());
    }
}
BENCHMARK(LineCube_Construction)->Iterations(10)->Unit(benchmark::kMillisecond);

// The strokes alone: what the CPU does per ribbon render before GL.
void LineCube_RibbonStrokes(benchmark::State& state)
{
    SplineRibbons& ribbons = *scene()->ribbons;
    Vec3 samples[SplineRibbons::sampleCount];
    float x = 0.3f;
    for (auto _ : state) {
        ribbons.setCubeAngle(x * 2);
        for (int i = 0; i < SplineRibbons::curveCount; ++i)
            ribbons.strokeAt(i, x, samples);
        benchmark::DoNotOptimize(samples);
        x += 0.01f;
    }
}
BENCHMARK(LineCube_RibbonStrokes)->Unit(benchmark::kMicrosecond);

void setUpCamera()
{
    glViewport(0, 0, 640, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(50, 640.0 / 480.0, 1, 200);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -40);
    glRotatef(-50, 1, 0, 0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDisable(GL_DEPTH_TEST);
}

// One ribbon render, strokes and drawing, to the finished picture.
void LineCube_RibbonRender(benchmark::State& state)
{
    SplineRibbons& ribbons = *scene()->ribbons;
    setUpCamera();
    ribbons.alpha = 1;
    float x = 0.3f;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        ribbons.render(x);
        glFinish();
        x += 0.01f;
    }
}
BENCHMARK(LineCube_RibbonRender)->Unit(benchmark::kMicrosecond);

// The disc with the head-on copy, the grid in three widths and 80 cells.
void LineCube_Disc(benchmark::State& state)
{
    LineCubeScene& s = *scene();
    s.cubeWeight = 1;
    s.pulse = 0.4f;
    for (auto _ : state) {
        setUpCamera();
        glClear(GL_COLOR_BUFFER_BIT);
        s.drawLineCube();
        glFinish();
    }
}
BENCHMARK(LineCube_Disc)->Unit(benchmark::kMicrosecond);

// The whole scene, frame by frame 20 ms apart as the frame tool plays it,
// each frame finished before the next: frames a second and the longest one.
void LineCube_WholeScene(benchmark::State& state)
{
    LineCubeScene& s = *scene();
    s.start = 64 * 60.0f / 130; // its place on the timeline: the pulse follows it
    double longest = 0, total = 0;
    float longestAt = 0;
    int frames = 0;
    for (auto _ : state) {
        for (int k = 0;; ++k) {
            const float t = k * 0.02f;
            const auto before = std::chrono::steady_clock::now();
            const int done = s.render(t);
            glFinish();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
            if (ms > longest)
                longestAt = t;
            longest = std::max(longest, ms);
            total += ms;
            ++frames;
            if (done)
                break;
        }
    }
    state.counters["frames"] = frames;
    state.counters["fps"] = frames / (total / 1000);
    state.counters["longest_ms"] = longest;
    state.counters["longest_at_s"] = longestAt;
}
BENCHMARK(LineCube_WholeScene)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
