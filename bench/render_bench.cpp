// Costs of the render services on the real driver: the animated offset map,
// one distortion pass, and a switch into the pbuffer's context and back.
#include "BenchContext.h"
#include "platform/sdl/Display.h"
#include "render/DsdtEffect.h"
#include "render/OffsetMap.h"
#include "render/PBuffer.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void BM_MessOffsetMapRegenerate(benchmark::State& state)
{
    openContext();
    MessOffsetMap map(128, 128);
    map.damping = 0.3f;
    float t = 0;
    for (auto _ : state) {
        map.regenerate(t);
        t += 0.016f;
    }
    glFinish();
}
BENCHMARK(BM_MessOffsetMapRegenerate)->Unit(benchmark::kMicrosecond);

// A flash's map (damping -3.5, shifts of 50 px and more): the rings plus the
// low-pass that turns them into moving regions. The haze's maps (damping 0.9,
// within 3 px) skip the low-pass: BM_MessOffsetMapRegenerate's damping 0.3
// filters too, with a smaller radius.
void BM_MessOffsetMapRegenerateFlash(benchmark::State& state)
{
    openContext();
    MessOffsetMap map(128, 128);
    map.damping = state.range(0) / -10.0f;
    map.jitter = 1.0f;
    float t = 0;
    for (auto _ : state) {
        map.regenerate(t);
        t += 0.016f;
    }
    glFinish();
}
BENCHMARK(BM_MessOffsetMapRegenerateFlash)->Arg(-9)->Arg(35)->Unit(benchmark::kMicrosecond);


// The upload part of a regenerate: 128 × 128 (ds, dt) pairs to the texture.
void BM_OffsetMapUpload(benchmark::State& state)
{
    openContext();
    MessOffsetMap map(128, 128);
    for (auto _ : state)
        map.upload();
    glFinish();
}
BENCHMARK(BM_OffsetMapUpload)->Unit(benchmark::kMicrosecond);

void BM_DsdtEffectRender(benchmark::State& state)
{
    openContext();
    DsdtEffect effect(640, 480);
    MessOffsetMap map(128, 128);
    map.damping = 0.3f;
    effect.offsetMap = &map;
    glColor4f(1, 1, 1, 1);
    float t = 0;
    for (auto _ : state) {
        effect.render(t);
        glFinish(); // the picture is done when the pass is
        t += 0.016f;
    }
}
BENCHMARK(BM_DsdtEffectRender)->Unit(benchmark::kMicrosecond);

void BM_PbufferSwitchAndBack(benchmark::State& state)
{
    openContext();
    PBuffer pbuffer(512, 512);
    pbuffer.create(true);
    for (auto _ : state) {
        pbuffer.makeCurrent();
        pbuffer.restoreWindow();
    }
    pbuffer.release();
}
BENCHMARK(BM_PbufferSwitchAndBack)->Unit(benchmark::kMicrosecond);

} // namespace
