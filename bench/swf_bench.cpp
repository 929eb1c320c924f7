// Costs of the animation player: one swfScript::update of a four-watch
// animation (as the line-cube and plane scenes use them), and reading the
// largest authored animation.
#include "Score.h"
#include "swf/swfScript.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <iterator>
#include <string>

namespace {

// 128 frames, four layers fading and moving with key-frames every 8 frames,
// a command every 16 frames.
swfauthor::Bytes fourLayerAnimation()
{
    std::string score = "movie 640 480 25 128\nshape 1 box -50 -50 50 50 fill 255 255 255\n";
    for (int layer = 1; layer <= 4; ++layer) {
        score += "layer " + std::to_string(layer) + " 1\n";
        for (int f = 0; f < 128; f += 8) {
            score += "alpha " + std::to_string(f) + " " + std::to_string((f / 8 + layer) % 2) + " inout\n";
            score += "position " + std::to_string(f) + " " + std::to_string(f * layer) + " 240\n";
        }
    }
    for (int f = 0; f < 128; f += 16)
        score += "command " + std::to_string(f) + " white,1\n";
    swfauthor::Bytes swf;
    std::string error;
    swfauthor::compileScore(score, swf, error);
    return swf;
}

// One update per call at 16 frames per beat, 130 BPM and 60 pictures a
// second (~0.58 frames per call) through one pass of the animation, after
// a number of wraps (56 is the end of the show for a rhythm animation
// looping every 8 beats): the cost must not grow as the show goes on.
void BM_SwfScriptUpdateFourWatches(benchmark::State& state)
{
    const int wraps = int(state.range(0));
    const swfauthor::Bytes swf = fourLayerAnimation();
    std::unique_ptr<swfScript> script;
    float colors[4][4];
    int white = 0;
    auto prepare = [&] {
        script.reset(new swfScript(swf.data(), swf.size()));
        for (int layer = 1; layer <= 4; ++layer)
            script->watchColor(layer, colors[layer - 1]);
        script->addCommand("white", [&](swfTimeline*, swfWords) { return ++white, 0; });
        for (int w = 0; w < wraps; ++w) {
            script->update(127.5);
            script->update(128.25); // wraps to 0.25: a restart
        }
        script->update(0);
    };
    prepare();
    double t = 0;
    for (auto _ : state) {
        script->update(t);
        benchmark::DoNotOptimize(colors);
        t += 0.5777;
        if (t > 127.4) {
            state.PauseTiming();
            prepare();
            t = 0;
            state.ResumeTiming();
        }
    }
    state.counters["objectsPerLayer"] = double(script->primaryTimeline()->layer(1).objects.size());
}
BENCHMARK(BM_SwfScriptUpdateFourWatches)->Arg(0)->Arg(56);

swfauthor::Bytes largestAuthored()
{
    for (const char* path : {"members/titlescene.swf", "build/members/titlescene.swf"}) {
        std::ifstream in(path, std::ios::binary);
        if (in)
            return swfauthor::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return {};
}

void BM_SwfReadTitleScene(benchmark::State& state)
{
    const swfauthor::Bytes swf = largestAuthored();
    if (swf.empty()) {
        state.SkipWithError("members/titlescene.swf not found (run from the build folder)");
        return;
    }
    for (auto _ : state) {
        swfTimeline timeline(swf.data(), swf.size());
        benchmark::DoNotOptimize(timeline.frames.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(swf.size()));
    state.counters["bytes"] = double(swf.size());
}
BENCHMARK(BM_SwfReadTitleScene);

void BM_SwfScriptConstructTitleScene(benchmark::State& state)
{
    const swfauthor::Bytes swf = largestAuthored();
    if (swf.empty()) {
        state.SkipWithError("members/titlescene.swf not found (run from the build folder)");
        return;
    }
    for (auto _ : state) {
        swfScript script(swf.data(), swf.size());
        benchmark::DoNotOptimize(script.primaryTimeline());
    }
}
BENCHMARK(BM_SwfScriptConstructTitleScene);

} // namespace
