// Costs of the 3DS camera path and the closed B-spline: evaluating a scene
// of a few animated cameras and nodes and applying one camera to the GL
// matrices, and the 400 curve samples one plane-scene view takes.
//   cd build && ./quorvex_bench --benchmark_filter='Model3ds|ClosedBSpline'
#include "BenchContext.h"
#include "Packer.h"
#include "Scene3ds.h"
#include "curves/ClosedBSpline.h"
#include "model/Model3ds.h"
#include "model/Random.h"
#include "platform/sdl/Display.h"
#include "resources/DataStore.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

// Times the evaluation of an animated 3DS scene, with and without applying a camera to GL, and the
// sampling of closed B-splines. For the 3DS runs a scene is authored in code, packed into a
// temporary one-member archive and loaded by Model3ds through a BenchStore, all before the timed
// loop. The benchmark argument is the bake step, so the results compare dense tracks with sparse
// ones. The spline benchmark needs neither archive nor context.
class BenchStore : public DataStore {
public:
    using DataStore::DataStore;
    void* get(const char*) override { return nullptr; }
};

// Four cameras flying sampled paths over 400 frames, and three object nodes,
// every track sampled every `bake` frames (0: only the authored keys).
author3ds::Scene benchScene(int bake)
{
    author3ds::Scene scene;
    scene.lastFrame = 400;
    const char* names[] = {"Camera01", "Camera02", "Camera03", "Camera04"};
    for (int c = 0; c < 4; ++c) {
        author3ds::Camera& camera = scene.addCamera(names[c]);
        camera.bake = bake;
        std::vector<author3ds::Point3> path;
        // Each camera starts 100 further along x. Camera03 (c = 2) ends at k = 7 on (270, 10, 25),
        // as z cycles through 20, 25 and 30.
        for (int k = 0; k < 8; ++k)
            path.push_back({float(100 * c + 10 * k), float(-200 + 30 * k), float(20 + 5 * (k % 3))});
        camera.position.path(0, 400, path);
        camera.target.path(0, 400, {{0, 0, 0}, {20, 30, 10}, {-10, 50, 0}});
        camera.fov.key(0, 45);
        camera.fov.key(400, 60);
        camera.roll.key(0, 0);
        camera.roll.key(400, 30);
    }
    const char* objects[] = {"Base", "Arm", "Hand"};
    for (int o = 0; o < 3; ++o) {
        author3ds::ObjectNode& node = scene.addObject(objects[o]);
        node.bake = bake;
        // Chains the nodes, Hand under Arm under Base, so evaluation has a hierarchy to work
        // through and not just separate nodes.
        if (o > 0)
            node.parent = objects[o - 1];
        node.position.key(0, {0, 0, float(10 * o)});
        node.position.key(400, {50, 0, float(10 * o)});
        node.rotation.key(0, {0, 0, 1}, 0);
        node.rotation.key(400, {0, 0, 1}, 720);
    }
    return scene;
}

struct BenchArchive {
    explicit BenchArchive(int bake)
    {
        std::vector<unsigned char> bytes;
        std::string error;
        packer::Archive archive;
        // Each step needs the output of the one before, and || stops at the first failure. There
        // is no benchmark state here to report to, hence the abort.
        if (!author3ds::writeBytes(benchScene(bake), bytes, error) ||
            !packer::pack({{"bench.3ds", bytes}}, archive, error) ||
            !packer::writeFile(path, archive.bytes.data(), archive.bytes.size(), error))
            std::abort();
        // Copied into a member because the directory keeps pointers to its fields, while the local
        // archive is gone when the constructor ends.
        entry = archive.entries[0];
        directory = {1, &name, &entry.offset, &entry.packed, &entry.unpacked};
    }
    ~BenchArchive() { std::remove(path.c_str()); }

    // These initializers run before the constructor's body, although they stand below it, so path
    // and name are ready when the archive is written.
    std::string path = "/tmp/quorvex-bench-" + std::to_string(getpid()) + ".qx7";
    const char* name = "bench.3ds";
    packer::Entry entry;
    ArchiveDirectory directory;
};

void BM_Model3dsEvaluateAndApplyCamera(benchmark::State& state)
{
    openContext();
    // Declared before the store and the model, so it is destroyed after them and the file and
    // directory last as long as both.
    BenchArchive archive(int(state.range(0)));
    BenchStore store(archive.path, archive.directory);
    Model3ds model("bench.3ds", &store);
    // Without this check a failed load could pass for a very fast evaluation.
    if (!model.file)
        std::abort();
    float frame = 0;
    for (auto _ : state) {
        model.evaluate(frame);
        model.applyCamera("Camera03", 640, 480);
        // Steps of 0.37 fall mostly between whole frames, so even tracks with a key every frame
        // are sampled between keys. The last step may pass 400 by less than 0.37 before the frame
        // returns to 0.
        frame = frame < 400 ? frame + 0.37f : 0;
    }
    // Outside the loop, so the wait for the driver is not part of the timing.
    glFinish();
}
// Argument: the bake step (1, the default: a key every frame; 10; 0).
BENCHMARK(BM_Model3dsEvaluateAndApplyCamera)->Arg(1)->Arg(10)->Arg(0)->Unit(benchmark::kMicrosecond);

// The same sweep without applyCamera: the difference from the benchmark above is the cost of
// applying the camera.
void BM_Model3dsEvaluate(benchmark::State& state)
{
    openContext();
    BenchArchive archive(int(state.range(0)));
    BenchStore store(archive.path, archive.directory);
    Model3ds model("bench.3ds", &store);
    float frame = 0;
    for (auto _ : state) {
        model.evaluate(frame);
        frame = frame < 400 ? frame + 0.37f : 0;
    }
}
BENCHMARK(BM_Model3dsEvaluate)->Arg(1)->Arg(10)->Arg(0)->Unit(benchmark::kMicrosecond);

// 100 curves of 10 random points, 4 samples each: one plane-scene view.
void BM_ClosedBSpline400PointAt(benchmark::State& state)
{
    RandomSequence random;
    std::vector<ClosedBSpline> curves(100);
    for (ClosedBSpline& curve : curves)
        for (int k = 0; k < 10; ++k)
            curve.addPoint(random.inRange(-50, 50), random.inRange(0, 20), random.inRange(-50, 50));
    float t = 0;
    for (auto _ : state) {
        // Summing the samples and handing the sum to DoNotOptimize keeps the compiler from
        // dropping the pointAt calls.
        Vec3 sum{0, 0, 0};
        for (const ClosedBSpline& curve : curves)
            for (int s = 0; s < 4; ++s)
                vecAdd(sum, curve.pointAt(t + 0.05f * float(s)));
        benchmark::DoNotOptimize(sum);
        // Never wrapped here, so pointAt receives ever larger parameters as the run goes on.
        t += 0.01f;
    }
}
BENCHMARK(BM_ClosedBSpline400PointAt)->Unit(benchmark::kMicrosecond);

} // namespace
