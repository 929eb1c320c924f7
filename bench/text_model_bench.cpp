// text_model_bench.cpp -- CPU cost of one animate of the intro's logo: the
// lattice blend and the 64-point Bezier volume over every mesh point.
//
// Reads "tamo.3ds" from the show's archive; run from the build folder.
#include "scenes/TextModelTamo.h"
#include "registry/DemoResources.h"

#include <benchmark/benchmark.h>

#include <cmath>

static void BM_TamoAnimate(benchmark::State& state)
{
    DemoResources resources;
    TextModelTamo logo(&resources);
    if (logo.empty()) {
        state.SkipWithError("tamo.3ds not found: run from the build folder");
        return;
    }
    float x = 0;
    for (auto _ : state) {
        logo.animate(x);
        benchmark::DoNotOptimize(logo.deformedPositions.data());
        x = std::fmod(x + 0.37f, 10.0f);
    }
    state.counters["points"] = logo.vertexCount;
    state.counters["faces"] = logo.faceCount;
}
BENCHMARK(BM_TamoAnimate);
