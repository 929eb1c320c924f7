// What capture costs per recorded frame: the read-back of the 640x480
// picture on the real driver, and each compressor keeping up with a stream
// of show-like pictures (thin glowing lines on black).
#include "platform/media/AviWriter.h"
#include "platform/sdl/Display.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void openContext()
{
    static bool open = false;
    if (open)
        return;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (!platform::initVideo() || !platform::createWindow("Quorvex bench", 640, 480, false) ||
        !platform::createContext() || !platform::makeCurrent())
        std::abort();
    open = true;
}

void BM_CaptureReadBack(benchmark::State& state)
{
    openContext();
    std::vector<unsigned char> pixels(640 * 480 * 4);
    glClearColor(0.2f, 0.4f, 0.6f, 1);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
        glReadPixels(0, 0, 640, 480, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_CaptureReadBack)->Unit(benchmark::kMillisecond);

// A green grid moving by a pixel a frame, with a white band: BGRA bottom-up.
std::vector<unsigned char> showLike(int frame)
{
    std::vector<unsigned char> p(640 * 480 * 4, 0);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            unsigned char* q = &p[(y * 640 + x) * 4];
            bool line = (x + frame) % 24 == 0 || (y + frame / 2) % 20 == 0;
            bool band = y > 200 && y < 216 && (x + y + frame) % 5 == 0;
            q[1] = line ? 200 : band ? 255 : 0;
            q[0] = q[2] = band ? 255 : line ? 40 : 0;
            q[3] = 255;
        }
    return p;
}

void BM_CaptureCompressFrame(benchmark::State& state, const char* compressor)
{
    std::vector<std::vector<unsigned char>> frames;
    for (int i = 0; i < 8; ++i)
        frames.push_back(showLike(i));
    const std::string path = "/tmp/quorvex-capture-bench-" + std::to_string(getpid()) + ".avi";
    platform::AviWriter writer;
    writer.compressor = compressor;
    if (!writer.open(path.c_str(), 20, 640, 480)) {
        state.SkipWithError(writer.error().c_str());
        return;
    }
    int i = 0;
    for (auto _ : state)
        writer.writeFrame(frames[i++ % frames.size()].data());
    // The last frames in hand belong to the measurement too.
    writer.close();
    state.counters["MB per frame"] = 0;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f) {
        std::fseek(f, 0, SEEK_END);
        state.counters["MB per frame"] = std::ftell(f) / 1e6 / std::max(1, i);
        std::fclose(f);
    }
    unlink(path.c_str());
}
BENCHMARK_CAPTURE(BM_CaptureCompressFrame, ffv1, "ffv1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CaptureCompressFrame, utvideo, "utvideo")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CaptureCompressFrame, raw, "raw")->Unit(benchmark::kMillisecond);

} // namespace
