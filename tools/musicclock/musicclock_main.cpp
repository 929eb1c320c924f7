// musicclock_main.cpp -- plays the soundtrack through the show's own Demo and
// measures how far the picture's clock is from the music as heard.
//
//   musicclock [START_SCENE [SECONDS]]     (defaults: 0, to the end of the show)
//
// Run from the build folder (it reads bzed.qx7 and the soundtrack it names).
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
#include "platform/Display.h"
#include "resources/DemoResources.h"
#include "timeline/Demo.h"
#include "timeline/MusicStream.h"
#include "timeline/Scene.h"
#include "timeline/ShowClock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr double kBuffer = 0.040; // seconds handed to the device at a time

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
    const int startScene = argc > 1 ? std::atoi(argv[1]) : 0;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 1e9;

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
        std::printf("musicclock: no music to measure\n");
        return 1;
    }
    // The show's three-second pause after loading.
    std::this_thread::sleep_for(std::chrono::seconds(3));

    const ShowClock& clock = showClock();
    double first = 0, last = 0, least = 1e9, most = -1e9, sum = 0;
    std::vector<double> offsets;
    long frames = 0;
    double nextPrint = 20.0 * std::ceil(demo.scenes[demo.current]->start / 20.0 + 1e-9);
    double began = -1.0;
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
        }
        last = offset;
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
