// musicclock_main.cpp -- plays the soundtrack through the show's own Demo and
// measures, in the program's own model, how far the picture is from the
// music as heard.
//
//   musicclock [START_SCENE [SECONDS]]     (defaults: 0, to the end of the show)
//
// START_SCENE is the scene to start at (0 to 7), SECONDS how long to measure
// (wall time). Run from the build folder (it reads bzed.qx7 and the
// soundtrack it names). It needs a sound output -- a PulseAudio server, a
// sound device, or SDL_AUDIODRIVER=dummy (which plays nowhere and keeps to
// the wall clock); without one there is no music to measure. Without a
// display it draws off-screen.
//
// The timeline holds stand-in scenes with the show's durations that only
// note the time they are handed and take a few milliseconds, as drawing
// would; each frame is held until due, swapped and its swap dated as the
// show's main loop does, so the Demo runs exactly as in the show (first frame lined up with
// the music, scene time taken for the moment the picture is shown, following
// the music should the output slip). For every frame it compares the
// timeline time the scene was handed (the default time offset included)
// with the music heard when that frame's swap returned: the last position
// handed to the output, less the latency the output gave with it
// (PulseAudio reports it for our stream; on SDL the 40 ms device buffer),
// plus the time since. It prints the offset (picture minus music) every 20 s
// and, at the end, its first, last, least, greatest and mean values and
// percentiles in milliseconds, the pace of picture and music against the
// wall clock, the latencies the output reported and the delays from clock
// reading to shown picture. (While the output stalls nothing is heard; the
// frames then count against the picture all the same.) What reaches a
// listener and a screen is not seen here: that takes a measure from outside
// the program.
#include "platform/sdl/Display.h"
#include "platform/sdl/ProcessLimits.h"
#include "platform/sdl/SoundStream.h"
#include "platform/sdl/StandardStreams.h"
#include "registry/DemoResources.h"
#include "timeline/Demo.h"
#include "timeline/SwapHold.h"
#include "timeline/MusicStream.h"
#include "timeline/PictureDelay.h"
#include "scenes/Scene.h"
#include "timeline/ShowClock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kSceneCount = 8;
constexpr auto kDrawing = std::chrono::milliseconds(6); // what a stand-in frame takes

const char* const kUsage =
    "usage: musicclock [START_SCENE [SECONDS]]\n"
    "  plays the soundtrack through the show's sequencer and prints how far the\n"
    "  picture's clock is from the music as heard, every 20 s and at the end:\n"
    "  the program's own model (what the output reports of its latency, the\n"
    "  delay to the end of each swap), not a measure from outside.\n"
    "  START_SCENE  the scene to start at, 0 (intro) to 7 (end); default 0\n"
    "  SECONDS      how long to measure, in seconds of wall time; default to the\n"
    "               end of the show\n"
    "  Run from the build folder. Needs a sound output: a PulseAudio server, a\n"
    "  sound device, or SDL_AUDIODRIVER=dummy (plays nowhere, keeps to the wall\n"
    "  clock). Without a display it draws off-screen.\n";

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
    // Decimal only: strtod would also take "0x1p4" and "infinity".
    if (std::strspn(text, "0123456789+-.eE") != std::strlen(text))
        return false;
    char* end = nullptr;
    seconds = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(seconds) && seconds > 0;
}

struct StandIn : Scene {
    StandIn(DemoResources* r, int beats) : Scene(r) { duration = secondsForBeats(beats); }
    int render(float t) override
    {
        handed = t;
        std::this_thread::sleep_for(kDrawing);
        return t >= duration ? 1 : 0;
    }
    float handed = 0.0f;
};

} // namespace

int main(int argc, char** argv)
{
    platform::reserveStandardStreams();
    platform::adaptToProcessLimits("musicclock");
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
    std::vector<std::unique_ptr<StandIn>> standIns; // outlive the Demo, which points at them
    Demo demo(&resources, true);
    const int beats[] = {32, 32, 32, 32, 32, 64, 96, 132};
    for (int b : beats)
        standIns.push_back(std::make_unique<StandIn>(&resources, b));
    for (const auto& scene : standIns)
        demo.append(scene.get());
    demo.setScene(startScene);
    if (!demo.music || !demo.music->playing()) {
        std::printf("musicclock: no music to measure (it needs a sound output: a PulseAudio server, a sound "
                    "device, or SDL_AUDIODRIVER=dummy)\n");
        return 1;
    }
    // The show's three-second pause after loading.
    std::this_thread::sleep_for(std::chrono::seconds(3));

    const ShowClock& clock = showClock();
    std::printf("musicclock: sound through %s; %s\n", demo.music->outputName(),
                demo.music->latencyReported()
                    ? "its latency as the server reports it for our stream, at every hand-over"
                    : "no latency query there: every hand-over counts the 40 ms device buffer");
    std::printf("musicclock: the default time offset %.2f s takes back the 40 ms device buffer; "
                "the clock counts the rest of the latency and the delay to the shown picture\n",
                demo.timeOffset);
    double first = 0, last = 0, least = 1e9, most = -1e9, sum = 0;
    std::vector<double> offsets, latencies, delays;
    long frames = 0;
    double nextPrint = 20.0 * std::ceil(demo.scenes[demo.current]->start / 20.0 + 1e-9);
    double began = -1.0, ended = -1.0, firstPicture = 0, lastPicture = 0, firstHeard = 0, lastHeard = 0;
    double lastLatencyAt = -1.0;
    double soundLostAt = -1.0; // show seconds when the output went away
    for (;;) {
        int current = demo.current;
        if (demo.render(0.0f) == 1)
            break;
        holdSwapUntilDue(clock);
        platform::swapBuffers();
        const double shownAt = clock.wallSeconds();
        pictureDelay().shown(shownAt);
        // An output that went away keeps its last hand-over, and figures
        // from it would only count the wall clock.
        if (platform::soundOutput().lost) {
            soundLostAt = demo.scenes[current]->start + static_cast<StandIn*>(demo.scenes[current])->handed;
            std::printf("musicclock: the sound output (%s) went away at %.2f s of the show; the figures stop "
                        "there\n",
                        demo.music->outputName(), soundLostAt);
            break;
        }
        StandIn* scene = static_cast<StandIn*>(demo.scenes[current]);
        MusicStream::Handover handover;
        if (!demo.music->lastHandover(handover))
            continue;
        if (handover.wall != lastLatencyAt) {
            latencies.push_back(handover.latency * 1000.0);
            lastLatencyAt = handover.wall;
        }
        delays.push_back(pictureDelay().last() * 1000.0);
        const double heard = handover.heardAt(shownAt);
        const double picture = scene->handed + scene->start;
        const double offset = (picture - heard) * 1000.0; // ms
        if (frames == 0) {
            first = offset;
            began = shownAt;
            firstPicture = picture;
            firstHeard = heard;
        }
        last = offset;
        ended = shownAt;
        lastPicture = picture;
        lastHeard = heard;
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
        if (shownAt - began > seconds)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    auto percentile = [](std::vector<double>& v, double q) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
    };
    std::printf("musicclock: %ld frames; picture minus heard music: first %.2f ms, last %.2f ms, "
                "least %.2f, greatest %.2f, mean %.2f ms\n",
                frames, first, last, least, most, frames ? sum / frames : 0.0);
    // A show that follows an output playing at the wrong pace runs at that pace.
    if (ended > began) {
        std::printf("musicclock: the picture moved %.2f s in %.2f s of wall time (%.1f %% of real time)\n",
                    lastPicture - firstPicture, ended - began, 100.0 * (lastPicture - firstPicture) / (ended - began));
        std::printf("musicclock: the music heard moved %.2f s (%.1f %% of real time)\n", lastHeard - firstHeard,
                    100.0 * (lastHeard - firstHeard) / (ended - began));
    }
    if (!latencies.empty())
        std::printf("musicclock: output latency at the hand-overs: median %.2f ms (10th %.2f, 90th %.2f), "
                    "%zu hand-overs%s\n",
                    percentile(latencies, 0.5), percentile(latencies, 0.1), percentile(latencies, 0.9),
                    latencies.size(), demo.music->latencyReported() ? "" : " (the device buffer, not a measure)");
    if (demo.music->latencyReported())
        std::printf("musicclock: the output ran dry %ld times\n", platform::soundOutput().underflows);
    if (!delays.empty())
        std::printf("musicclock: clock reading to shown picture: median %.2f ms (10th %.2f, 90th %.2f)\n",
                    percentile(delays, 0.5), percentile(delays, 0.1), percentile(delays, 0.9));
    if (!offsets.empty()) {
        auto at = [&](double q) { return percentile(offsets, q); };
        long inStep = std::count_if(offsets.begin(), offsets.end(), [](double o) { return o >= -10 && o <= 10; });
        std::printf("musicclock: percentiles 0.1 %.2f, 1 %.2f, 50 %.2f, 99 %.2f, 99.9 %.2f ms; "
                    "%ld of %ld frames (%.2f %%) within 10 ms\n",
                    at(0.001), at(0.01), at(0.5), at(0.99), at(0.999), inStep, frames, 100.0 * inStep / frames);
    }
    // The measure did not run as asked, or its figures were not all written.
    const bool written = platform::standardOutputWritten("musicclock");
    return soundLostAt >= 0 || !written ? 1 : 0;
}
