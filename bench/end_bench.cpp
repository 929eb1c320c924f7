// Costs of the end scene's per-frame steps on the real driver: the two
// bends of the creature, its lit draw (shadow map, depth pass, lit lines),
// its line draw through the vertex program, and whole frames of both
// movements. Runs from the build folder (the show's archive).
#include "BenchContext.h"
#include "platform/sdl/Display.h"
#include "registry/DemoResources.h"
#include "scenes/EndScene.h"
#include "scenes/TentacleEffect.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct Stage {
    DemoResources* resources;
    EndScene* scene;
};

// The headless window, the context and the scene, once per process.
Stage& stage()
{
    static Stage* s = nullptr;
    if (s)
        return *s;
    openContext();
    s = new Stage;
    s->resources = new DemoResources();
    s->resources->good = 1;
    s->scene = new EndScene(s->resources);
    return *s;
}

void lookAtCreature()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45, 1.3333333333333333, 0.1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(5, -5, 5, 0, -0.5, 0, 0, 1, 0);
}

void BM_TentacleBendOnCpu(benchmark::State& state)
{
    TentacleSet& set = stage().scene->tentacles->set;
    float b = 0;
    for (auto _ : state) {
        set.bendOnCpu(b);
        b += 0.01f;
    }
}
BENCHMARK(BM_TentacleBendOnCpu)->Unit(benchmark::kMicrosecond);

void BM_TentacleBendOnCard(benchmark::State& state)
{
    TentacleSet& set = stage().scene->tentacles->set;
    float b = 0;
    for (auto _ : state) {
        set.bendOnCard(b);
        b += 0.01f;
    }
}
BENCHMARK(BM_TentacleBendOnCard)->Unit(benchmark::kMicrosecond);

// Shadow map and lit creature at beat 4 (the light is on), to the finish.
void BM_TentacleLitDraw(benchmark::State& state)
{
    TentacleEffect& effect = *stage().scene->tentacles;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        effect.lightAndShadow(4, 2.2f);
        lookAtCreature();
        effect.render(4);
        glFinish();
    }
}
BENCHMARK(BM_TentacleLitDraw)->Unit(benchmark::kMillisecond);

// The three line passes of one screen view through the vertex program.
void BM_TentacleCardLines(benchmark::State& state)
{
    TentacleEffect& effect = *stage().scene->tentacles;
    effect.prepareLines(1.3f);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        lookAtCreature();
        glScalef(1.4f, 1.4f, 1.4f);
        effect.drawLines(0);
        glFinish();
    }
}
BENCHMARK(BM_TentacleCardLines)->Unit(benchmark::kMillisecond);

// Whole frames: first movement at beat 4 and a cut of the second movement
// (two views, two screens).
void BM_EndSceneFrame(benchmark::State& state)
{
    EndScene& scene = *stage().scene;
    const float t = float(state.range(0)) / 1000;
    for (auto _ : state) {
        scene.render(t);
        glFinish();
    }
}
BENCHMARK(BM_EndSceneFrame)->Arg(1846)->Arg(16850)->Unit(benchmark::kMillisecond);

// Building the scene (logos, creature, program, cameras, pictures).
void BM_EndSceneBuild(benchmark::State& state)
{
    DemoResources* resources = stage().resources;
    for (auto _ : state) {
        EndScene* scene = new EndScene(resources);
        glFinish();
        state.PauseTiming();
        delete scene;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EndSceneBuild)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
