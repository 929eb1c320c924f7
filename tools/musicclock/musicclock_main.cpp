// musicclock_main.cpp -- plays the soundtrack and compares its clock with the
// sequencer's counter clock, the way the Demo lines them up.
//   musicclock [FILE [SECONDS [START_MS]]]     (defaults: quorvex.mp3, whole file, 0)
// Like the Demo it positions the stream, pauses three seconds, un-pauses it, waits for the first
// step when starting mid-way, takes the smoothed time as the offset, and
// from then on counts on the high-resolution counter. Every 10 ms it compares
// counter time with the music position (smoothed, and raw at each step) and
// prints the drift: counter time minus music time, in milliseconds.
#include "platform/Clock.h"
#include "platform/SoundStream.h"
#include "timeline/MusicStream.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    const char* file = argc > 1 ? argv[1] : "quorvex.mp3";
    double seconds = argc > 2 ? std::atof(argv[2]) : 1e9;
    int startMs = argc > 3 ? std::atoi(argv[3]) : 0;

    MusicStream music(nullptr);
    music.open(file);
    if (!music.playing()) {
        std::printf("musicclock: nothing to measure\n");
        return 1;
    }
    music.setTimeMs(startMs);
    // The show's three-second pause after loading: the device is running
    // by the time the music is un-paused.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    platform::soundSetPaused(music.channel, false);
    const double freq = static_cast<double>(platform::performanceFrequency());
    uint64_t counterStart = platform::performanceCounter();
    double syncOffset = 0.0;
    if (startMs > 0) {
        int before = music.timeMs();
        while (music.timeMs() == before)
            std::this_thread::yield();
        syncOffset = music.smoothTime();
        counterStart = platform::performanceCounter();
    }

    double minStep = 1e9, maxStep = -1e9, sumStep = 0.0, first = 0.0, last = 0.0;
    long steps = 0;
    int lastMs = music.timeMs();
    double minSmooth = 1e9, maxSmooth = -1e9;
    for (;;) {
        // Busy-poll near each step, so the step is seen within microseconds.
        int ms = music.timeMs();
        double counter = (platform::performanceCounter() - counterStart) / freq + syncOffset;
        if (counter - syncOffset > seconds || ms >= 1000.0 * (counter + 10.0)) break;
        if (ms != lastMs) {
            double drift = (counter - ms * 0.001) * 1000.0; // ms
            if (steps == 0) first = drift;
            last = drift;
            minStep = std::min(minStep, drift);
            maxStep = std::max(maxStep, drift);
            sumStep += drift;
            ++steps;
            if (steps % 500 == 0)
                std::printf("musicclock: %8.2f s  drift at step %7.2f ms\n", counter, drift);
            double smooth = (counter - music.smoothTime()) * 1000.0;
            minSmooth = std::min(minSmooth, smooth);
            maxSmooth = std::max(maxSmooth, smooth);
            lastMs = ms;
            if (platform::soundStreamGetSamples(music.stream) >= 9310000) break; // the end of the soundtrack
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::printf("musicclock: %ld steps; counter minus music at each step: first %.2f ms, last %.2f ms, "
                "min %.2f, max %.2f, mean %.2f ms; smoothed: min %.2f, max %.2f ms\n",
                steps, first, last, minStep, maxStep, steps ? sumStep / steps : 0.0, minSmooth, maxSmooth);
    return 0;
}
