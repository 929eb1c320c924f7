// Costs of the bugs scene's per-frame steps on the real driver: the swarm's
// gait alone, drawSwarm with "bug.vpc" and with a program that draws
// straight lines between the feet (the difference is the leg program's own
// cost), the terrain, and the whole scene played once.
// Run from the build folder: the swarm's program comes from the archive.
#include "BenchContext.h"
#include "platform/sdl/Display.h"
#include "platform/glext/NvidiaGl.h"
#include "registry/DemoResources.h"
#include "scenes/Bug.h"
#include "scenes/BugsScene.h"
#include "scenes/FractalTerrain.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kBugs = 450; // as "bug.cfg" sets it, drawn in two passes

// One swarm on one terrain for the whole process, seen as the scene's low
// cameras see it: the start area, from behind and above.
struct Swarm {
    DemoResources resources;
    std::unique_ptr<FractalTerrain> terrain;
    std::unique_ptr<Bug[]> bugs;
    GLuint bugProgram = 0, feetProgram = 0;

    Swarm()
    {
        terrain = std::make_unique<FractalTerrain>(&resources);
        Bug::terrain = terrain.get();
        Bug::resources = &resources;
        bugs.reset(new Bug[kBugs]);
        for (int n = 0; n < kBugs; ++n) {
            bugs[n].placeLegs();
            bugs[n].finalPoint = Vec3{0, 0, 180};
        }
        bugProgram = Bug::program;
        glGenProgramsNV(1, &feetProgram);
        glBindProgramNV(GL_VERTEX_PROGRAM_NV, feetProgram);
        nvparse("!!VP1.0\nADD R1, v[TEX3], -v[TEX0];\nMAD R0, R1, v[OPOS].x, v[TEX0];\n"
                "DP4 o[HPOS].x, c[0], R0;\nDP4 o[HPOS].y, c[1], R0;\n"
                "DP4 o[HPOS].z, c[2], R0;\nDP4 o[HPOS].w, c[3], R0;\n"
                "MOV o[COL0], v[COL0];\nEND\n");
    }

    static void view()
    {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(60, 4.0 / 3.0, 0.1, 300);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(0, 22, -75, 0, 0, -35, 0, 1, 0);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    }
};

Swarm& swarm()
{
    openContext();
    static Swarm* s = new Swarm;
    return *s;
}

void BM_SwarmGait(benchmark::State& state)
{
    Swarm& s = swarm();
    float t = 0;
    for (auto _ : state) {
        for (int n = 0; n < kBugs; ++n)
            s.bugs[n].update(t * 52);
        t += 0.0167f;
    }
}
BENCHMARK(BM_SwarmGait)->Unit(benchmark::kMicrosecond);

// drawSwarm for the swarm; first argument 0: "bug.vpc", 1: a program that draws
// each curve as the straight line between its feet (about as many pixels);
// second argument: the passes (widths 1 .. n).
void BM_DrawSwarm(benchmark::State& state)
{
    Swarm& s = swarm();
    Swarm::view();
    Bug::program = state.range(0) == 0 ? s.bugProgram : s.feetProgram;
    float t = 0;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        drawSwarm(s.bugs.get(), kBugs, t, 52, int(state.range(1)), 0.3f);
        glFinish();
        t += 0.0167f;
    }
    Bug::program = s.bugProgram;
}
BENCHMARK(BM_DrawSwarm)->Args({0, 2})->Args({1, 2})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond);

void BM_TerrainRender(benchmark::State& state)
{
    Swarm& s = swarm();
    Swarm::view();
    glColor4f(1, 1, 1, 0.25f);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        s.terrain->render(0);
        glFinish();
    }
}
BENCHMARK(BM_TerrainRender)->Unit(benchmark::kMillisecond);

// The whole scene once at 60 frames a second, each frame finished: its
// construction, mean and longest frame as counters (milliseconds), and the
// scene time of the longest (seconds).
void BM_BugsScenePlayed(benchmark::State& state)
{
    openContext();
    using clock = std::chrono::steady_clock;
    auto ms = [](clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    for (auto _ : state) {
        const auto built = clock::now();
        DemoResources resources;
        BugsScene scene(&resources);
        glFinish();
        state.counters["construction_ms"] = ms(clock::now() - built);
        double longest = 0, longestAt = 0, total = 0;
        int frames = 0;
        for (float t = 0; t < scene.duration; t += 1.0f / 60) {
            const auto begun = clock::now();
            scene.render(t);
            glFinish();
            const double took = ms(clock::now() - begun);
            if (took > longest) {
                longest = took;
                longestAt = t;
            }
            total += took;
            ++frames;
        }
        state.counters["mean_frame_ms"] = total / frames;
        state.counters["longest_frame_ms"] = longest;
        state.counters["longest_at_s"] = longestAt;
    }
}
BENCHMARK(BM_BugsScenePlayed)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
