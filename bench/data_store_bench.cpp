// Data store speed: packing the show's members, reading and inflating every
// member of the show's archive once, and a 640x480 JPEG decoded and uploaded.
// Run from the build folder (the archive and members lie there):
//   cd build && SDL_VIDEODRIVER=offscreen ./quorvex_bench --benchmark_filter=DataStore
#include "ImageKit.h"
#include "Packer.h"
#include "platform/sdl/Display.h"
#include "resources/DataStore.h"
#include "resources/TextureHolder.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

// Times the archive path in stages: packing member files in memory, reading and inflating the
// entries of the built-in archive, and decoding a JPEG into memory or a texture. The pack and read
// benchmarks depend on files in the working directory and stop with an error when these are
// missing. The JPEG ones write a one-member archive of their own and hand its path and directory
// to a BenchStore. Set-up stays outside the timed loops.
class BenchStore : public DataStore {
public:
    using DataStore::DataStore;
    void* get(const char*) override { return nullptr; }
};

// The members the build registered, read into memory.
std::vector<packer::Member> showMembers()
{
    std::vector<packer::Member> members;
    std::ifstream list("generated/member-files.txt");
    std::string path, error;
    while (std::getline(list, path)) {
        // Keeps only the file name: "a/b/picture.jpg" becomes "picture.jpg". Without a slash,
        // find_last_of gives npos, npos + 1 wraps to 0, and the whole path is kept.
        packer::Member m{path.substr(path.find_last_of('/') + 1), {}};
        // Blank lines and unreadable files are dropped without a message, so the "members" counter
        // tells how many were really packed. readFile must fill m.bytes before the move.
        if (!path.empty() && packer::readFile(path, m.bytes, error))
            members.push_back(std::move(m));
    }
    return members;
}

void DataStore_PackShowMembers(benchmark::State& state)
{
    const auto members = showMembers();
    if (members.empty()) {
        state.SkipWithError("no members: run from the build folder");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        // A fresh archive for each iteration, so no pass adds to the output of the one before.
        packer::Archive archive;
        std::string error;
        packer::pack(members, archive, error);
        bytes = archive.bytes.size();
        benchmark::DoNotOptimize(archive.bytes.data());
    }
    state.counters["members"] = double(members.size());
    state.counters["archive_bytes"] = double(bytes);
}
BENCHMARK(DataStore_PackShowMembers)->Unit(benchmark::kMillisecond);

void DataStore_ReadEveryMemberOnce(benchmark::State& state)
{
    BenchStore store; // "bzed.qx7" in the working directory
    const ArchiveDirectory& directory = builtInArchiveDirectory();
    size_t total = 0;
    for (auto _ : state) {
        // Reset for each pass, so the counter reports the bytes of one pass however many
        // iterations run.
        total = 0;
        for (int i = 0; i < directory.count; ++i) {
            // The unique_ptr owns the array loadRaw returns and frees it before the next member is
            // read, so one unpacked member is held here at a time.
            std::unique_ptr<unsigned char[]> bytes(store.loadRaw(directory.names[i]));
            if (!bytes) {
                state.SkipWithError("cannot read the archive: run from the build folder");
                return;
            }
            total += directory.unpacked[i];
        }
    }
    state.counters["members"] = directory.count;
    state.counters["unpacked_bytes"] = double(total);
}
BENCHMARK(DataStore_ReadEveryMemberOnce)->Unit(benchmark::kMillisecond);

// A 640x480 JPEG of glowing lines in an archive of its own.
struct JpegArchive {
    // The process id keeps two benchmark runs at the same time from overwriting or removing each
    // other's file.
    std::string path = "/tmp/quorvex-bench-" + std::to_string(getpid()) + ".qx7";
    packer::Archive archive;
    const char* names[1] = {"picture.jpg"};
    int offsets[1], packed[1], unpacked[1];
    ArchiveDirectory directory{};

    explicit JpegArchive(bool progressive)
    {
        imagekit::Canvas c(640, 480);
        // The lines fan across the picture: i = 0 runs from (0, 0) to (640, 480), i = 23 from
        // (621, 0) to (19, 480).
        for (int i = 0; i < 24; ++i)
            imagekit::line(c, {float(i * 27), 0}, {float(640 - i * 27), 480},
                           imagekit::glowPen(imagekit::rgb8(60, 255, 120), 2, 5, 0.4f));
        std::string error;
        packer::pack({{names[0], imagekit::encodeJpeg(c, {90, progressive, false})}}, archive, error);
        packer::writeFile(path, archive.bytes.data(), archive.bytes.size(), error);
        offsets[0] = 0;
        packed[0] = archive.entries[0].packed;
        unpacked[0] = archive.entries[0].unpacked;
        // The directory points into this object's own arrays, so the object must outlive any use
        // of it and must not be copied: a copy would still point at the source's arrays, and its
        // destructor would remove the same file.
        directory = {1, names, offsets, packed, unpacked};
    }
    ~JpegArchive() { std::remove(path.c_str()); }
};

// Reports failure instead of aborting, so the caller can skip its benchmark. It reuses a context
// opened earlier in the process, and leaves the choice of video driver to the environment.
bool openContext()
{
    if (platform::hasContext())
        return true;
    return platform::initVideo() && platform::createWindow("Quorvex bench", 640, 480, false) &&
           platform::createContext() && platform::makeCurrent();
}

void DataStore_JpegDecode640x480(benchmark::State& state)
{
    JpegArchive jpeg(state.range(0) != 0);
    BenchStore store(jpeg.path, jpeg.directory);
    // Three bytes a pixel, 921600 in all, allocated once so that the loop times the decoding and
    // not this buffer.
    std::vector<unsigned char> rgb(640 * 480 * 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.loadJpegPixels("picture.jpg", rgb.data()));
}
BENCHMARK(DataStore_JpegDecode640x480)->Arg(0)->Arg(1)->ArgName("progressive")->Unit(benchmark::kMillisecond);

void DataStore_JpegTextureUpload640x480(benchmark::State& state)
{
    if (!openContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    JpegArchive jpeg(state.range(0) != 0);
    BenchStore store(jpeg.path, jpeg.directory);
    TextureHolder texture(GL_TEXTURE_RECTANGLE_NV);
    // loadJpegTexture is given no texture, so the target is bound before the loop.
    texture.bind();
    for (auto _ : state) {
        store.loadJpegTexture("picture.jpg");
        // Waits for the driver, so each upload is paid for in its own iteration.
        glFinish();
    }
}
BENCHMARK(DataStore_JpegTextureUpload640x480)->Arg(0)->Arg(1)->ArgName("progressive")->Unit(benchmark::kMillisecond);

} // namespace
