// The timeline against the music as heard: a scene is handed the music heard
// at the moment its picture is shown -- the output's latency beyond the 40 ms
// device buffer counted, and the delay from the clock reading to the shown
// picture -- with the time offset on top; and with no sound server (SDL's
// dummy and disk drivers, whose pace is a sleep of their own) the timeline
// keeps real time.
//
// The outputs are SDL's dummy driver, which reports its device buffer as its
// latency: opened with a longer buffer than the show asks for, it is an
// output whose latency is longer than the 40 ms the default offset takes
// back. Wall time is involved: the tolerances are generous against what is
// told apart (tens of milliseconds, or half the pace).
#include "platform/sdl/SoundStream.h"
#include "render/COverlayImage.h"
#include "registry/DemoResources.h"
#include "support/GlContext.h"
#include "support/TempFolder.h"
#include "support/TestArchive.h"
#include "support/ToneMp3.h"
#include "timeline/Demo.h"
#include "timeline/MusicStream.h"
#include "timeline/PictureDelay.h"
#include "scenes/Scene.h"
#include "timeline/ShowClock.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct TimedScene : Scene {
    TimedScene(DemoResources* r, float seconds) : Scene(r) { duration = seconds; }
    int render(float t) override
    {
        times.push_back(t);
        return 0;
    }
    std::vector<float> times;
};

// A Demo playing the tone fixture through whatever output is open, over one
// long scene; it gives back what the show would keep.
struct MusicShow {
    testsupport::TempFolder folder{"heard"};
    std::string mp3 = folder.file("tones.mp3");
    std::unique_ptr<testsupport::TestArchive> archive;
    std::unique_ptr<DemoResources> resources;
    std::unique_ptr<Demo> demo;
    std::unique_ptr<TimedScene> scene;

    MusicShow()
    {
        testsupport::writeBytes(mp3, testsupport::toneMp3());
        archive = std::make_unique<testsupport::TestArchive>(
            std::vector<packer::Member>{testsupport::member("demo.cfg", "mp3 = \"" + mp3 + "\"\n")});
        resources = std::make_unique<DemoResources>(archive->path(), archive->directory());
        demo = std::make_unique<Demo>(resources.get(), true);
        scene = std::make_unique<TimedScene>(resources.get(), 10.0f);
        demo->append(scene.get());
    }
    ~MusicShow()
    {
        delete demo->music;
        demo->music = nullptr;
        delete demo->overlay;
        demo->overlay = nullptr;
        if (demo->attributesPushed)
            glPopAttrib();
        platform::soundClose();
    }
};

// Opens SDL's dummy output with a device buffer of `milliseconds`: the
// latency it reports for every hand-over. The soundtrack's own request for
// 40 ms then changes nothing.
void openDummyOutput(int milliseconds)
{
    platform::soundClose();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    platform::soundSetBufferSize(milliseconds);
    ASSERT_TRUE(platform::soundInit(44100, 32, 0));
    platform::soundSetBufferSize(40);
}

// `delay` seconds from every clock reading to its shown picture, as the
// main loop would have measured it.
void measureDelay(PictureDelay& d, double delay)
{
    for (int i = 0; i < PictureDelay::kFrames; ++i) {
        d.clockRead(i);
        d.shown(i + delay);
    }
}

using HeardClock = testsupport::GlTest;

TEST_F(HeardClock, ASceneIsHandedTheMusicHeardWhenItsPictureIsShown)
{
    struct Case {
        const char* what;
        int bufferMs;     // the output's latency
        double delay;     // seconds from clock reading to shown picture
        float timeOffset; // option t
    };
    const Case cases[] = {
        {"the device buffer the show asks for", 40, 0.0, -0.04f},
        {"an output 80 ms longer than asked", 120, 0.0, -0.04f},
        {"pictures shown 30 ms after the clock is read", 40, 0.030, -0.04f},
        {"both", 120, 0.030, -0.04f},
        {"the time offset on top", 120, 0.030, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openDummyOutput(c.bufferMs);
        testing::internal::CaptureStdout();
        MusicShow show;
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(show.demo->music && show.demo->music->playing());
        PictureDelay delay;
        measureDelay(delay, c.delay);
        show.demo->delay = &delay;
        show.demo->timeOffset = c.timeOffset;

        // Long enough for several hand-overs, so that a clock following
        // the music on the wrong model would have moved to it.
        const ShowClock& clock = showClock();
        const double until = clock.wallSeconds() + 1.0;
        int checked = 0;
        while (clock.wallSeconds() < until) {
            const double before = clock.wallSeconds();
            show.demo->render(0.0f);
            const double after = clock.wallSeconds();
            MusicStream::Handover h;
            ASSERT_TRUE(show.demo->music->lastHandover(h));
            EXPECT_NEAR(h.latency, c.bufferMs * 0.001, 1e-9);
            // The scene time was taken between the two readings, for a
            // picture shown `delay` later: the music heard then, less
            // the 40 ms the default offset takes back, plus the offset.
            const double shown = 0.5 * (before + after) + c.delay;
            const double expected = h.heardAt(shown) + 0.040 + c.timeOffset;
            EXPECT_NEAR(show.scene->times.back(), expected, 0.5 * (after - before) + 0.008)
                << "frame " << show.scene->times.size();
            ++checked;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_GT(checked, 20);
    }
}

// SDL's dummy driver and its disk driver take sound on a sleep of their own
// (the disk at the pace SDL_DISKAUDIODELAY sets, here half and four times
// real time). The show keeps to the wall clock over all of them.
TEST_F(HeardClock, WithNoSoundServerTheTimelineKeepsRealTime)
{
    struct Case {
        const char* driver;
        const char* diskDelayMs; // ms the disk driver sleeps for each 40 ms buffer
    };
    const Case cases[] = {{"dummy", nullptr}, {"disk", "80"}, {"disk", "10"}};
    testsupport::TempFolder files("pace");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.driver) + (c.diskDelayMs ? std::string(" sleeping ") + c.diskDelayMs : ""));
        platform::soundClose();
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        setenv("SDL_DISKAUDIOFILE", files.file("written.raw").c_str(), 1);
        if (c.diskDelayMs)
            setenv("SDL_DISKAUDIODELAY", c.diskDelayMs, 1);
        testing::internal::CaptureStdout();
        {
            MusicShow show;
            testing::internal::GetCapturedStdout();
            ASSERT_TRUE(show.demo->music && show.demo->music->playing());
            EXPECT_STREQ(show.demo->music->outputName(), c.driver);
            // The first frame lines up with the music; from the second on,
            // each frame's scene time is taken right after `before`.
            const ShowClock& clock = showClock();
            show.demo->render(0.0f);
            const double firstWall = clock.wallSeconds();
            show.demo->render(0.0f);
            const float firstTime = show.scene->times.back();
            double lastWall = firstWall;
            while (clock.wallSeconds() < firstWall + 1.2) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                lastWall = clock.wallSeconds();
                show.demo->render(0.0f);
            }
            const double music = show.demo->music->heardTime();
            const double timeline = show.scene->times.back() - firstTime;
            EXPECT_NEAR(timeline, lastWall - firstWall, 0.03) << "the music heard is at " << music << " s";
        }
        unsetenv("SDL_DISKAUDIODELAY");
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

} // namespace
