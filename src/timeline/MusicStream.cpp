// MusicStream.cpp -- the soundtrack's calls into the sound system, in the
// order the show has always made them: buffer size, window, initialisation;
// then open from memory and play paused; set and get time.
#include "timeline/MusicStream.h"

#include "platform/sdl/Clock.h"
#include "platform/sdl/SoundStream.h"
#include "timeline/Mp3Format.h"
#include "timeline/ShowClock.h"

#include <cstdio>
#include <thread>

namespace {

// The device buffer: short, so the position handed to the device is only a
// few tens of milliseconds ahead of what is heard.
constexpr int kBufferMs = 40;
// Comes to 268,435,456 bytes, which still fits where long is 32 bits wide, the type ftell reports
// in.
constexpr long kLargestFile = 256L * 1024 * 1024; // bytes
constexpr double kRate = 44100.0;                  // samples per second

// The smoothed clock's state, process-wide.
long long lastSamples = 0;
// Written only by smoothTime, together with lastSamples; both are shared by all streams, so two
// streams read in turn would each look like a step to the other.
double clockAtChange = 0.0; // wall seconds

// Succeeds only with the whole file in `out`: an empty file, one over kLargestFile or a short read
// gives false and an empty vector.
bool readWholeFile(const char* fileName, std::vector<unsigned char>& out)
{
    std::FILE* f = std::fopen(fileName, "rb");
    if (!f)
        return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long length = ok ? std::ftell(f) : -1;
    ok = ok && length > 0 && length <= kLargestFile && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        out.resize(static_cast<size_t>(length));
        ok = std::fread(out.data(), 1, out.size(), f) == out.size();
    }
    std::fclose(f);
    if (!ok)
        out.clear();
    return ok;
}

} // namespace

MusicStream::MusicStream(void* window)
{
    platform::soundSetBufferSize(kBufferMs);
    platform::soundSetWindow(window);
    soundReady = platform::soundInit(44100, 32, 0);
}

MusicStream::~MusicStream()
{
    platform::soundStreamClose(stream);
}

void MusicStream::open(const char* fileName)
{
    if (!fileName)
        return;
    this->fileName = fileName;
    if (!readWholeFile(fileName, fileData)) {
        std::printf("music: cannot read %s, the show runs silently\n", fileName);
        return;
    }
    // The stream plays out of fileData, so the vector must not be resized or freed while the
    // stream is open.
    stream = platform::soundStreamOpen(fileData.data(),
                                       platform::kSoundLoadMemory | platform::kSoundMpegAccurate |
                                           platform::kSoundHardware2d,
                                       fileData.size());
    if (!stream) {
        // Reached only after a failed open, to choose the message: a 48000 Hz file is told its
        // rate, while 44100 or 0 (no frame header found) falls to the general one.
        const int rate = mp3SampleRate(fileData.data(), fileData.size());
        if (rate > 0 && rate != int(kRate))
            std::printf("music: %s is an MP3 at %d Hz, only %d Hz plays; the show runs silently\n", fileName,
                        rate, int(kRate));
        else
            std::printf("music: %s is not a playable MP3, the show runs silently\n", fileName);
        return;
    }
    // Started paused, so the Demo can position the music first; its startMusic lifts the pause on
    // this channel. A negative result leaves playing() false.
    channel = platform::soundStreamPlay(platform::kSoundFreeChannel, stream, nullptr, true);
    if (channel < 0 && soundReady)
        std::printf("music: no free sound channel, the show runs silently\n");
}

void MusicStream::warnIfShorterThan(double showSeconds)
{
    const int lengthMs = platform::soundStreamGetLengthMs(stream);
    // Milliseconds against seconds: a 200 s show needs a length of at least 200000.
    if (stream && lengthMs < showSeconds * 1000)
        std::printf("music: %s lasts %.1f s, shorter than the show's %.1f s; the rest plays in silence\n",
                    fileName.c_str(), lengthMs * 0.001, showSeconds);
}

void MusicStream::setTimeMs(int ms)
{
    platform::soundStreamSetTime(stream, ms);
}

int MusicStream::timeMs()
{
    return platform::soundStreamGetTime(stream);
}

bool MusicStream::lastHandover(double& musicSeconds, double& wallSeconds)
{
    long long samples = 0;
    uint64_t counter = 0;
    if (!platform::soundStreamLastHandover(stream, samples, counter))
        return false;
    musicSeconds = samples / kRate;
    wallSeconds = platform::counterSeconds(counter);
    return true;
}

bool MusicStream::lastHandover(Handover& handover)
{
    platform::SoundHandover h;
    if (!platform::soundStreamLastHandover(stream, h))
        return false;
    handover.music = h.samples / kRate;
    handover.wall = platform::counterSeconds(h.counter);
    handover.latency = h.latency;
    return true;
}

// With 10.0 s handed over at wall 100.0 and a latency of 0.04, a reading at 100.01 gives 9.97 s.
double MusicStream::heardTime()
{
    Handover h;
    if (lastHandover(h))
        return h.heardAt(showClock().wallSeconds());
    return platform::soundStreamGetSamples(stream) / kRate;
}

double MusicStream::deviceBufferSeconds()
{
    return kBufferMs * 0.001;
}

bool MusicStream::keepsRealTime() const
{
    return platform::soundOutput().keepsRealTime;
}

const char* MusicStream::outputName() const
{
    return platform::soundOutput().name;
}

bool MusicStream::latencyReported() const
{
    return platform::soundOutput().latencyReported;
}

// Without a hand-over to count from, the time since the position was last seen to change fills the
// gap between steps: 44100 samples first seen at 5.0 read as 1.01 s at 5.01.
double MusicStream::smoothTime()
{
    double now = showClock().wallSeconds();
    double music = 0.0, handedAt = 0.0;
    if (lastHandover(music, handedAt))
        return music + (now - handedAt);
    // Samples rather than milliseconds: the position to the sample.
    long long samples = platform::soundStreamGetSamples(stream);
    if (samples != lastSamples) {
        clockAtChange = now;
        lastSamples = samples;
    }
    return samples / kRate + (now - clockAtChange);
}

// The channel must be un-paused before this call, or the wait runs to its limit. The Demo only
// tests the result's sign, then reads heardTime itself.
double MusicStream::timeAfterNextStep(double longestWaitSeconds)
{
    if (!playing())
        return -1.0;
    const long long before = platform::soundStreamGetSamples(stream);
    const double waitStart = showClock().wallSeconds();
    while (platform::soundStreamGetSamples(stream) == before) {
        if (showClock().wallSeconds() - waitStart > longestWaitSeconds)
            return -1.0;
        std::this_thread::yield();
    }
    // Called straight after the step, so if smoothTime has to use the position, it notes the
    // change now and adds almost nothing.
    return smoothTime();
}
