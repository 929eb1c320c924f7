// The soundtrack stream: what the device plays (SDL's "disk" driver writes it
// to a file) is the decoded MP3 from the expected sample; the position moves
// in device-buffer steps; the smoothed clock; failures run silently and say
// so once; the Demo's first frame with a start scene.
//
// The MP3 is the tests' short fixture (support/ToneMp3.h): a rising tone on
// the left and a falling one on the right, so that every position in it is
// unique.
#include "platform/sdl/Clock.h"
#include "platform/sdl/SoundStream.h"
#include "render/COverlayImage.h"
#include "registry/DemoResources.h"
#include "support/GlContext.h"
#include "support/TempFolder.h"
#include "support/TestArchive.h"
#include "support/ToneMp3.h"
#include "timeline/Demo.h"
#include "timeline/MusicStream.h"
#include "scenes/Scene.h"
#include "timeline/ShowClock.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kBufferFrames = 1764; // the soundtrack's 40 ms device buffer

// Removed with its files when the test program ends.
std::string tempFolder()
{
    static const testsupport::TempFolder folder("music");
    return folder.path();
}

const std::vector<uint8_t>& fixtureMp3() { return testsupport::toneMp3(); }

std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::string path = tempFolder() + "/" + name;
    testsupport::writeBytes(path, bytes);
    return path;
}

std::string fixturePath() { return writeFile("fixture.mp3", fixtureMp3()); }

// The whole fixture decoded the reference way: gapless, 16-bit stereo.
const std::vector<int16_t>& referencePcm()
{
    static const std::vector<int16_t> pcm = [] {
        struct Reader {
            const std::vector<uint8_t>* bytes;
            size_t pos;
        } reader{&fixtureMp3(), 0};
        auto read = [](void* h, void* dst, size_t n) -> ssize_t {
            auto* r = static_cast<Reader*>(h);
            n = std::min(n, r->bytes->size() - r->pos);
            std::memcpy(dst, r->bytes->data() + r->pos, n);
            r->pos += n;
            return static_cast<ssize_t>(n);
        };
        auto seek = [](void* h, off_t off, int whence) -> off_t {
            auto* r = static_cast<Reader*>(h);
            off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? off_t(r->pos) : off_t(r->bytes->size());
            r->pos = static_cast<size_t>(base + off);
            return off_t(r->pos);
        };
        mpg123_handle* mh = mpg123_new(nullptr, nullptr);
        mpg123_param(mh, MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
        mpg123_format_none(mh);
        mpg123_format(mh, kRate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
        mpg123_replace_reader_handle(mh, read, seek, nullptr);
        mpg123_open_handle(mh, &reader);
        std::vector<int16_t> out;
        int16_t buf[4096];
        for (;;) {
            size_t done = 0;
            int rc = mpg123_read(mh, reinterpret_cast<unsigned char*>(buf), sizeof buf, &done);
            out.insert(out.end(), buf, buf + done / 2);
            if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) break;
        }
        mpg123_delete(mh);
        return out;
    }();
    return pcm;
}

// Points SDL's audio at the "disk" driver writing into a fresh file, about
// forty times faster than real time.
struct DiskAudio {
    std::string file;
    explicit DiskAudio(const std::string& name) : file(tempFolder() + "/" + name)
    {
        platform::soundClose();
        std::remove(file.c_str());
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "1", 1);
    }
    ~DiskAudio()
    {
        platform::soundClose();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    // Everything written, after the device has closed.
    std::vector<int16_t> played()
    {
        platform::soundClose();
        std::ifstream in(file, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }
};

// Waits (bounded) until the stream has handed over `frames` samples.
bool waitForSamples(MusicStream& music, long long frames)
{
    for (int i = 0; i < 20000; ++i) {
        if (platform::soundStreamGetSamples(music.stream) >= frames) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Where in the reference the played sound starts. The device writes silence
// while paused, in whole buffers; the music begins with the first buffer that
// is not silent. -1 when nothing matches.
long playedFrom(const std::vector<int16_t>& played, size_t compareFrames)
{
    size_t first = 0;
    while (first < played.size() && played[first] == 0) ++first;
    const size_t start = (first / 2) / kBufferFrames * kBufferFrames;
    const std::vector<int16_t>& ref = referencePcm();
    if ((start + compareFrames) * 2 > played.size()) return -1;
    for (size_t at = 0; at + compareFrames * 2 <= ref.size(); at += 2)
        if (std::memcmp(&played[start * 2], &ref[at], compareFrames * 4) == 0) return static_cast<long>(at / 2);
    return -1;
}

// Every position a stream reaches on the device thread, in order, while it
// lives. Read it once the device is closed.
struct HandoverLog {
    std::vector<long long> positions;
    std::vector<uint64_t> counters; // when each was handed over
    HandoverLog()
    {
        platform::soundObserveHandovers(
            [](platform::SoundStream*, long long at, uint64_t counter, void* data) {
                static_cast<HandoverLog*>(data)->positions.push_back(at);
                static_cast<HandoverLog*>(data)->counters.push_back(counter);
            },
            this);
    }
    ~HandoverLog() { platform::soundObserveHandovers(nullptr, nullptr); }
};

TEST(MusicStream, PlaysTheDecodedMp3FromWhereItWasSet)
{
    struct Case {
        int setMs;       // -1: not set, plays from the start
        long firstFrame; // expected first sample played
    };
    const Case cases[] = {{-1, 0}, {0, 0}, {1000, 44100}, {1234, 54419}, {2500, 110250}};
    const std::string path = fixturePath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setMs);
        DiskAudio disk("played.raw");
        MusicStream music(nullptr);
        music.open(path.c_str());
        ASSERT_TRUE(music.playing());
        if (c.setMs >= 0) music.setTimeMs(c.setMs);
        EXPECT_EQ(music.timeMs(), c.firstFrame * 1000 / kRate);

        // Every position the device thread reaches, as it reaches it: the
        // disk driver plays many times faster than real time, and a loaded
        // machine can hold this thread back until the stream has ended.
        HandoverLog log;
        platform::soundSetPaused(music.channel, false);
        ASSERT_TRUE(waitForSamples(music, c.firstFrame + 4 * kBufferFrames));
        const std::vector<int16_t> played = disk.played(); // the device is closed: the log is still
        const std::vector<long long>& handed = log.positions;
        // The position moves in whole device buffers from where it was set;
        // only the last buffer of the stream is cut short by its end.
        const long long end = static_cast<long long>(referencePcm().size() / 2);
        ASSERT_GE(handed.size(), 4u);
        for (size_t i = 0; i < handed.size(); ++i) {
            const long long expected = std::min(end, c.firstFrame + static_cast<long long>(i + 1) * kBufferFrames);
            EXPECT_EQ(handed[i], expected) << "hand-over " << i;
        }
        EXPECT_EQ(playedFrom(played, 3 * kBufferFrames), c.firstFrame);
    }
}

// SDL's dummy driver plays nowhere and calls back on a slow pace of its own
// (40 ms of sound about every 46 ms). The music keeps to the wall clock
// there, so that a show following it runs in real time: every hand-over
// brings the position to the wall time since the first one, and at least
// one whole buffer on.
TEST(MusicStream, OnTheDummyDriverThePositionKeepsToTheWallClock)
{
    platform::soundClose();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const long long start = 4410; // 100 ms
    HandoverLog log;
    {
        MusicStream music(nullptr);
        music.open(fixturePath().c_str());
        ASSERT_TRUE(music.playing());
        music.setTimeMs(100);
        platform::soundSetPaused(music.channel, false);
        ASSERT_TRUE(waitForSamples(music, start + kRate)); // a second of music
        platform::soundClose();
    }
    const std::vector<long long>& at = log.positions;
    ASSERT_GE(at.size(), 3u);
    EXPECT_EQ(at[0], start + kBufferFrames);
    const double frequency = static_cast<double>(platform::performanceFrequency());
    for (size_t k = 1; k < at.size(); ++k) {
        const double wall = static_cast<double>(log.counters[k] - log.counters[0]) / frequency;
        const long long due = start + static_cast<long long>(wall * kRate) + kBufferFrames;
        EXPECT_NEAR(at[k], std::max(due, at[k - 1] + kBufferFrames), 1) << "hand-over " << k << " at " << wall << " s";
    }
}

TEST(MusicStream, SmoothTimeGrowsWhileThePositionStandsStill)
{
    MusicStream music(nullptr);
    music.open(fixturePath().c_str());
    music.setTimeMs(700); // paused: the position stays at 700 ms
    const double first = music.smoothTime();
    const double clock = showClock().wallSeconds();
    while (showClock().wallSeconds() < clock + 0.003) {
    }
    const double second = music.smoothTime();
    EXPECT_EQ(music.timeMs(), 700);
    EXPECT_GE(first, 0.7);
    EXPECT_GE(second - first, 0.003 - 1e-9);
}

// Whatever is wrong, the music says so in one line and stays silent: no
// channel, a position that never moves.
// The fixture lasts 3 s; cut in half it lasts what is left of it, and a
// show longer than the music says so.
TEST(MusicStream, MusicShorterThanTheShowIsReported)
{
    const std::vector<uint8_t>& whole = fixtureMp3();
    const std::string cut = writeFile("cut.mp3", std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2));
    struct Case {
        std::string path;
        double show;
        bool says;
    };
    const Case cases[] = {{fixturePath(), 2.9, false}, {fixturePath(), 3.2, true}, {cut, 2.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " against " + std::to_string(c.show));
        MusicStream music(nullptr);
        music.open(c.path.c_str());
        ASSERT_NE(music.stream, nullptr);
        testing::internal::CaptureStdout();
        music.warnIfShorterThan(c.show);
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(said.find("shorter than the show") != std::string::npos, c.says) << said;
        EXPECT_EQ(said.find(c.path) != std::string::npos, c.says) << said;
    }
}

TEST(MusicStream, FailuresRunSilentlyAndSayOnce)
{
    const std::vector<uint8_t>& good = fixtureMp3();
    std::vector<uint8_t> garbage(50000);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    struct Case {
        const char* what;
        std::string path;
        std::string says;
    };
    // Past the largest soundtrack, in a hole that costs no disk.
    const std::string sparse = writeFile("sparse.mp3", good);
    EXPECT_EQ(truncate(sparse.c_str(), 300L << 20), 0);
    // A pipe nobody writes: reading it would wait for ever.
    const std::string pipe = tempFolder() + "/pipe.mp3";
    unlink(pipe.c_str());
    EXPECT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    // Random bytes hold MPEG frame syncs by chance; none is taken for a frame.
    std::vector<uint8_t> noise(200000);
    uint32_t seed = 12345;
    for (uint8_t& b : noise) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    const Case cases[] = {
        {"missing file", tempFolder() + "/nothing-here.mp3", "cannot read " + tempFolder() + "/nothing-here.mp3: No such file or directory"},
        {"empty file", writeFile("empty.mp3", {}), "empty.mp3 is empty"},
        {"a folder", tempFolder(), tempFolder() + " is a folder"},
        {"too large", sparse, "sparse.mp3 is larger than the 256 MB a soundtrack may have"},
        {"a pipe", pipe, "pipe.mp3 is not a regular file"},
        {"not an MP3", writeFile("garbage.mp3", garbage), "not a playable MP3"},
        {"random bytes", writeFile("noise.mp3", noise), "noise.mp3 is not a playable MP3"},
        {"only the first bytes", writeFile("cut.mp3", std::vector<uint8_t>(good.begin(), good.begin() + 40)),
         "not a playable MP3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStdout();
        {
            MusicStream music(nullptr);
            music.open(c.path.c_str());
            music.setTimeMs(5000);
            EXPECT_FALSE(music.playing());
            EXPECT_EQ(music.timeMs(), 0);
            music.smoothTime();
        }
        std::fflush(stdout);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        EXPECT_NE(out.find("runs silently"), std::string::npos) << out;
    }
}

TEST(MusicStream, NoSoundDeviceRunsSilentlyAndSaysOnce)
{
    platform::soundClose();
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    testing::internal::CaptureStdout();
    {
        MusicStream music(nullptr);
        music.open(fixturePath().c_str());
        EXPECT_FALSE(music.playing());
        platform::soundSetPaused(music.channel, false);
    }
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("sound: no sound device"), std::string::npos) << out;
}

// A scene that keeps the local times it is handed.
struct TimedScene : Scene {
    TimedScene(DemoResources* r, float seconds) : Scene(r) { duration = seconds; }
    int render(float t) override
    {
        times.push_back(t);
        return 0;
    }
    std::vector<float> times;
};

using MusicDemo = testsupport::GlTest;

// At the first scene as at the second (1 s in): with music the timeline
// takes the music's time right after its first step; without, the scene
// starts at once at its own start, and the one missing thing is reported once.
TEST_F(MusicDemo, FirstFrameJoinsTheMusicAtEveryStartScene)
{
    struct Case {
        const char* what;
        int scene;
        std::string settings;
        bool plays;
        const char* says; // what is printed, or null for nothing
        int lines;        // how many lines
    };
    const std::string path = fixturePath();
    const Case cases[] = {
        {"music from the first scene", 0, "mp3 = \"" + path + "\"\n", true, nullptr, 0},
        {"music from the second scene", 1, "mp3 = \"" + path + "\"\n", true, nullptr, 0},
        {"missing file", 1, "mp3 = \"" + tempFolder() + "/gone.mp3\"\n", false, "cannot read", 1},
        // The settings reader's line, then which file and key it was about.
        {"no mp3 key", 1, "# nothing\n", false,
         "Error: \"mp3\" not found\ndemo: \"demo.cfg\" has no \"mp3\" key", 2},
        {"empty mp3 key", 1, "mp3 = \"\"\n", false, "the \"mp3\" key of \"demo.cfg\" is empty", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::soundClose();
        testsupport::TestArchive archive({testsupport::member("demo.cfg", c.settings)});
        DemoResources resources(archive.path(), archive.directory());
        testing::internal::CaptureStdout();
        Demo demo(&resources, true);
        TimedScene first(&resources, 1.0f), second(&resources, 2.0f);
        demo.append(&first);
        demo.append(&second);
        demo.setScene(c.scene);
        demo.render(0.0f);
        TimedScene& played = c.scene == 0 ? first : second;
        const float start = played.start;
        std::fflush(stdout);
        // Other parts of the show speak too (the archive here holds only
        // the settings); keep the soundtrack's lines.
        std::string out;
        std::istringstream lines(testing::internal::GetCapturedStdout());
        for (std::string line; std::getline(lines, line);)
            if (line.find("mp3") != std::string::npos || line.find("music") != std::string::npos ||
                line.find("sound") != std::string::npos)
                out += line + "\n";

        ASSERT_NE(demo.music, nullptr);
        EXPECT_EQ(demo.music->playing(), c.plays);
        ASSERT_EQ(played.times.size(), 1u);
        if (c.plays) {
            EXPECT_EQ(out, "");
            // At least one step past the start: the music had moved when the
            // timeline took its time, and no further than it has moved since.
            EXPECT_GE(demo.syncOffset - start, 0.040 - 1e-4);
            EXPECT_LE(demo.syncOffset, demo.music->smoothTime() + 1e-4);
        } else {
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), c.lines) << out;
            EXPECT_NE(out.find(c.says), std::string::npos) << out;
            EXPECT_EQ(demo.syncOffset, start);
            EXPECT_EQ(demo.music->timeMs(), 0);
        }
        EXPECT_NEAR(played.times[0], demo.timeOffset + demo.syncOffset - start, 0.05);
        // The show keeps these to its end; a test gives them back.
        delete demo.music;
        demo.music = nullptr;
        delete demo.overlay;
        demo.overlay = nullptr;
        glPopAttrib();
    }
    platform::soundClose();
}

} // namespace

namespace {

// The sound output stalls for 0.3 s (its channel held): once it plays again
// the timeline follows the music instead of running 0.3 s ahead of it.
TEST_F(MusicDemo, TheTimelineFollowsTheMusicWhenTheOutputStalls)
{
    platform::soundClose();
    const std::string path = fixturePath();
    testsupport::TestArchive archive({testsupport::member("demo.cfg", "mp3 = \"" + path + "\"\n")});
    DemoResources resources(archive.path(), archive.directory());
    testing::internal::CaptureStdout();
    Demo demo(&resources, true);
    testing::internal::GetCapturedStdout();
    TimedScene scene(&resources, 10.0f);
    demo.append(&scene);
    ASSERT_TRUE(demo.music && demo.music->playing());

    const ShowClock& clock = showClock();
    auto playFor = [&](double seconds) {
        const double until = clock.wallSeconds() + seconds;
        while (clock.wallSeconds() < until) {
            demo.render(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    playFor(0.3);
    platform::soundSetPaused(demo.music->channel, true);
    playFor(0.3);
    platform::soundSetPaused(demo.music->channel, false);
    playFor(0.8);
    demo.render(0.0f);
    // The timeline's time (without the offset) against the music's.
    const double timeline = scene.times.back() - demo.timeOffset;
    EXPECT_NEAR(timeline, demo.music->smoothTime(), 0.03);

    delete demo.music;
    demo.music = nullptr;
    delete demo.overlay;
    demo.overlay = nullptr;
    glPopAttrib();
    platform::soundClose();
}

} // namespace
