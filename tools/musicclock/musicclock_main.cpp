// musicclock_main.cpp -- plays the soundtrack through the show's own Demo and
// measures how far the picture's clock is from the music as heard.
//
//   musicclock [START_SCENE [SECONDS]]     (defaults: 0, to the end of the show)
//
// START_SCENE is the scene to start at (0 to 7), SECONDS how long to measure
// (wall time). Run from the build folder (it reads bzed.qx7 and the
// soundtrack it names). It needs a sound device, or SDL_AUDIODRIVER=dummy
// (which plays nowhere and keeps to the wall clock); without either there is
// no music to measure. Without a display it draws off-screen.
// The timeline holds stand-in scenes with the show's durations that only note
// the time they are handed, so the Demo runs exactly as in the show (first
// frame lined up with the music, following it should the output slip) at
// about 60 frames a second whatever the machine. At every frame it compares
// the timeline time the scene was handed (the default time offset included)
// with the music heard at that moment: the last position handed to the
// device, less the one device buffer (40 ms) not yet heard, plus the time
// since. It prints the offset (picture minus music) every 20 s and, at the
// end, its first, last, least, greatest and mean values and percentiles in
// milliseconds. (While the output stalls nothing is heard; the frames then
// count against the picture all the same.)
#include "platform/sdl/Display.h"
#include "registry/DemoResources.h"
#include "timeline/Demo.h"
#include "timeline/MusicStream.h"
#include "scenes/Scene.h"
#include "timeline/ShowClock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr double kBuffer = 0.040; // seconds handed to the device at a time
constexpr int kSceneCount = 8;

const char* const kUsage =
    "usage: musicclock [START_SCENE [SECONDS]]\n"
    "  plays the soundtrack through the show's sequencer and prints how far the\n"
    "  picture's clock is from the music as heard, every 20 s and at the end.\n"
    "  START_SCENE  the scene to start at, 0 (intro) to 7 (end); default 0\n"
    "  SECONDS      how long to measure, in seconds of wall time; default to the\n"
    "               end of the show\n"
    "  Run from the build folder. Needs a sound device, or SDL_AUDIODRIVER=dummy\n"
    "  (plays nowhere, keeps to the wall clock). Without a display it draws\n"
    "  off-screen.\n";

// A whole-text number: strtol/strtod must read all of it.
bool readScene(const char* text, int& scene)
{
    char* end = nullptr;
    long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || n < 0 || n >= kSceneCount)
        return false;
    scene = static_cast<int>(n);
    return true;
}

bool readSeconds(const char* text, double& seconds)
{
    char* end = nullptr;
    seconds = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(seconds) && seconds > 0;
}

struct StandIn : Scene {
    StandIn(DemoResources* r, int beats) : Scene(r) { duration = secondsForBeats(beats); }
    int render(float t) override
    {
        handed = t;
        return t >= duration ? 1 : 0;
    }
    float handed = 0.0f;
};

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("%s", kUsage);
            return 0;
        }
    }
    int startScene = 0;
    double seconds = 1e9;
    if (argc > 3) {
        std::printf("musicclock: too many arguments (musicclock --help)\n");
        return 2;
    }
    if (argc > 1 && !readScene(argv[1], startScene)) {
        std::printf("musicclock: the start scene \"%s\" is not one of 0 to %d (musicclock --help)\n", argv[1],
                    kSceneCount - 1);
        return 2;
    }
    if (argc > 2 && !readSeconds(argv[2], seconds)) {
        std::printf("musicclock: \"%s\" is not a number of seconds above 0 (musicclock --help)\n", argv[2]);
        return 2;
    }

    if (!platform::initVideo() || !platform::createWindow("musicclock", 640, 480, false) ||
        !platform::createContext() || !platform::makeCurrent()) {
        std::printf("musicclock: no GL context\n");
        return 1;
    }
    DemoResources resources;
    Demo demo(&resources, true);
    const int beats[] = {32, 32, 32, 32, 32, 64, 96, 132};
    for (int b : beats)
        demo.append(new StandIn(&resources, b));
    demo.setScene(startScene);
    if (!demo.music || !demo.music->playing()) {
        std::printf("musicclock: no music to measure (it needs a sound device, or SDL_AUDIODRIVER=dummy)\n");
        return 1;
    }
    // The show's three-second pause after loading.
    std::this_thread::sleep_for(std::chrono::seconds(3));

    const ShowClock& clock = showClock();
    double first = 0, last = 0, least = 1e9, most = -1e9, sum = 0;
    std::vector<double> offsets;
    long frames = 0;
    double nextPrint = 20.0 * std::ceil(demo.scenes[demo.current]->start / 20.0 + 1e-9);
    double began = -1.0, ended = -1.0, firstPicture = 0, lastPicture = 0;
    for (;;) {
        int current = demo.current;
        if (demo.render(0.0f) == 1)
            break;
        StandIn* scene = static_cast<StandIn*>(demo.scenes[current]);
        double now = clock.wallSeconds();
        double musicAt = 0, handedAt = 0;
        if (!demo.music->lastHandover(musicAt, handedAt))
            continue;
        double heard = musicAt - kBuffer + (now - handedAt);
        double picture = scene->handed + scene->start;
        double offset = (picture - heard) * 1000.0; // ms
        if (frames == 0) {
            first = offset;
            began = now;
            firstPicture = picture;
        }
        last = offset;
        ended = now;
        lastPicture = picture;
        least = std::min(least, offset);
        most = std::max(most, offset);
        sum += offset;
        offsets.push_back(offset);
        ++frames;
        if (picture >= nextPrint) {
            std::printf("musicclock: %8.2f s  offset %7.2f ms\n", picture, offset);
            std::fflush(stdout);
            nextPrint += 20.0;
        }
        if (now - began > seconds)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    std::printf("musicclock: %ld frames; picture minus heard music: first %.2f ms, last %.2f ms, "
                "least %.2f, greatest %.2f, mean %.2f ms\n",
                frames, first, last, least, most, frames ? sum / frames : 0.0);
    // A show that follows a device playing at the wrong pace runs at that pace.
    if (ended > began)
        std::printf("musicclock: the picture moved %.2f s in %.2f s of wall time (%.1f %% of real time)\n",
                    lastPicture - firstPicture, ended - began, 100.0 * (lastPicture - firstPicture) / (ended - began));
    if (!offsets.empty()) {
        std::sort(offsets.begin(), offsets.end());
        auto at = [&](double q) { return offsets[static_cast<size_t>(q * (offsets.size() - 1))]; };
        long inStep = std::count_if(offsets.begin(), offsets.end(), [](double o) { return o >= -10 && o <= 10; });
        std::printf("musicclock: percentiles 0.1 %.2f, 1 %.2f, 50 %.2f, 99 %.2f, 99.9 %.2f ms; "
                    "%ld of %ld frames (%.2f %%) within 10 ms\n",
                    at(0.001), at(0.01), at(0.5), at(0.99), at(0.999), inStep, frames, 100.0 * inStep / frames);
    }
    return 0;
}
