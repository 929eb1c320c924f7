// Costs of the credits scene and the terrain on the real driver: building
// them, the shadow-map pass, the three passes over the pillar field, the
// melt, and the terrain's lattice. Run from the build folder (the archive).
#include "BenchContext.h"
#include "model/Mat4.h"
#include "platform/sdl/Display.h"
#include "registry/DemoResources.h"
#include "scenes/CreditsScene.h"
#include "scenes/FractalTerrain.h"
#include "scenes/NamesEffect.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

DemoResources& resources()
{
    static DemoResources* r = [] {
        openContext();
        auto* made = new DemoResources();
        made->good = 1;
        return made;
    }();
    return *r;
}

// The scene's first camera, looking down on the field from 100 units up.
void loadCamera()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45, 1.3333333333333333, 0.1, 300);
    glMatrixMode(GL_MODELVIEW);
    Mat4 view = matLookAt({20, 100, 0}, {0, 5, 0}, {0, 1, 0});
    matTranslate(view, -20, -100, 0);
    glLoadIdentity();
    glMultMatrixf(view.m);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
}

void BM_FractalTerrainBuild(benchmark::State& state)
{
    openContext();
    for (auto _ : state) {
        FractalTerrain terrain(nullptr);
        benchmark::DoNotOptimize(terrain.heightMax);
    }
    glFinish();
}
BENCHMARK(BM_FractalTerrainBuild)->Unit(benchmark::kMillisecond);

void BM_FractalTerrainRender(benchmark::State& state)
{
    openContext();
    FractalTerrain terrain(nullptr);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60, 1.3333333333333333, 0.1, 300);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 4, 40, 0, 0, 0, 0, 1, 0);
    glColor4f(1, 1, 1, 0.25f);
    for (auto _ : state) {
        terrain.render(0);
        glFinish();
    }
}
BENCHMARK(BM_FractalTerrainRender)->Unit(benchmark::kMillisecond);

void BM_CreditsSceneBuild(benchmark::State& state)
{
    DemoResources& r = resources();
    for (auto _ : state) {
        CreditsScene scene(&r);
        glFinish();
    }
}
BENCHMARK(BM_CreditsSceneBuild)->Unit(benchmark::kMillisecond);

// One advance with lighting: the pillars move and the shadow map is drawn
// through the pbuffer.
void BM_CreditsShadowPass(benchmark::State& state)
{
    NamesEffect names(&resources());
    names.lighting = 1;
    float f = 0;
    for (auto _ : state) {
        f += 0.05f;
        names.advance(f);
        glFinish();
    }
}
BENCHMARK(BM_CreditsShadowPass)->Unit(benchmark::kMillisecond);

// The field's passes from the first camera: solid and outlines (argument
// 0), or solid, lit and outlines (argument 1).
void BM_CreditsFieldRender(benchmark::State& state)
{
    NamesEffect names(&resources());
    names.lighting = int(state.range(0));
    names.advance(0.5f);
    loadCamera();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        names.render(0);
        glFinish();
    }
}
BENCHMARK(BM_CreditsFieldRender)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CreditsMelt(benchmark::State& state)
{
    NamesEffect names(&resources());
    FractalTerrain terrain(nullptr);
    names.terrain = &terrain;
    loadCamera();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        names.meltInto(0.6f);
        glFinish();
    }
}
BENCHMARK(BM_CreditsMelt)->Unit(benchmark::kMillisecond);

} // namespace

namespace {
// One pass over the field on its own: solid boxes (argument 0) or the
// 8-pixel outlines (argument 1), depth-tested as in the scene.
void BM_CreditsOnePass(benchmark::State& state)
{
    NamesEffect names(&resources());
    names.advance(0.5f);
    loadCamera();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_FOG);
    glFogf(GL_FOG_START, 50);
    glFogf(GL_FOG_END, 200);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glLineWidth(8);
    NameBlock::solidMode = state.range(0) == 0;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        names.drawBlocks();
        glFinish();
    }
    NameBlock::solidMode = true;
}
BENCHMARK(BM_CreditsOnePass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace
