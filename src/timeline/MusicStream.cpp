// MusicStream.cpp -- the soundtrack's calls into the sound system, in the
// order the show has always made them: buffer size, window, initialisation;
// then open from memory and play paused; set and get time.
#include "timeline/MusicStream.h"

#include "platform/sdl/Clock.h"
#include "platform/sdl/SoundStream.h"
#include "timeline/Mp3Format.h"
#include "timeline/ShowClock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The device buffer: short, so the position handed to the device is only a
// few tens of milliseconds ahead of what is heard.
constexpr int kBufferMs = 40;
constexpr long kLargestFile = 256L * 1024 * 1024; // bytes
// Divides sample counts into seconds throughout, so it has to stay equal to the rate passed to
// soundInit.
constexpr double kRate = 44100.0;                  // samples per second

// The smoothed clock's state, process-wide.
long long lastSamples = 0;
// Written together with lastSamples by smoothTime, so the pair says which position was last seen
// and when it was first seen.
double clockAtChange = 0.0; // wall seconds

// The whole file, a regular one of at most kLargestFile bytes, opened
// without waiting (a pipe or a device would never end). False with the
// reason.
bool readWholeFile(const char* fileName, std::vector<unsigned char>& out, std::string& why)
{
    const int fd = ::open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // The comma expression fills in the reason and then returns false; there is no descriptor to
    // close on this path.
    if (fd < 0)
        return why = std::string("cannot read ") + fileName + ": " + std::strerror(errno), false;
    struct stat info;
    // Asking the open descriptor rather than the path makes sure the file checked is the file
    // read.
    if (fstat(fd, &info) != 0)
        why = std::string("cannot read ") + fileName + ": " + std::strerror(errno);
    else if (S_ISDIR(info.st_mode))
        why = std::string(fileName) + " is a folder";
    else if (!S_ISREG(info.st_mode))
        why = std::string(fileName) + " is not a regular file";
    else if (info.st_size == 0)
        why = std::string(fileName) + " is empty";
    else if (info.st_size > kLargestFile)
        why = std::string(fileName) + " is larger than the " + std::to_string(kLargestFile >> 20) +
              " MB a soundtrack may have";
    if (why.empty()) {
        out.resize(static_cast<size_t>(info.st_size));
        size_t got = 0;
        // One read may deliver less than asked, so the loop goes on from what it has; 0 means the
        // end of the file, and an interrupted call is simply repeated.
        for (ssize_t n; got < out.size() && (n = ::read(fd, out.data() + got, out.size() - got)) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                why = std::string("cannot read ") + fileName + ": " + std::strerror(errno);
                break;
            }
            got += static_cast<size_t>(n);
        }
        // Without this test the tail of a shortened file would be passed on as the zeros resize
        // put there.
        if (why.empty() && got != out.size())
            why = std::string("cannot read ") + fileName + " whole: it became shorter while read";
    }
    ::close(fd);
    // A failed read leaves no partial data behind for the caller.
    if (!why.empty())
        out.clear();
    return why.empty();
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
    // Runs before the members are destroyed, so fileData still exists while the stream that plays
    // from it is closed.
    platform::soundStreamClose(stream);
}

void MusicStream::open(const char* fileName)
{
    if (!fileName)
        return;
    this->fileName = fileName;
    std::string why;
    if (!readWholeFile(fileName, fileData, why)) {
        std::printf("music: %s, the show runs silently\n", why.c_str());
        return;
    }
    // The stream gets a pointer into fileData, so that vector must not be resized or refilled
    // while the stream is open.
    stream = platform::soundStreamOpen(fileData.data(),
                                       platform::kSoundLoadMemory | platform::kSoundMpegAccurate |
                                           platform::kSoundHardware2d,
                                       fileData.size());
    if (!stream) {
        // Looked up only after the open failed, to choose the message: 48000 names the wrong rate,
        // while 0 (no frame header found) or 44100 gives the general one.
        const int rate = mp3SampleRate(fileData.data(), fileData.size());
        if (rate > 0 && rate != int(kRate))
            std::printf("music: %s is an MP3 at %d Hz, only %d Hz plays; the show runs silently\n", fileName,
                        rate, int(kRate));
        else
            std::printf("music: %s is not a playable MP3, the show runs silently\n", fileName);
        return;
    }
    // The last argument starts it paused. A negative channel makes playing() false, so
    // timeAfterNextStep does not wait for it.
    channel = platform::soundStreamPlay(platform::kSoundFreeChannel, stream, nullptr, true);
    // Without a device the missing channel is only a consequence of a failure already reported, so
    // nothing more is printed.
    if (channel < 0 && soundReady)
        std::printf("music: no free sound channel, the show runs silently\n");
}

void MusicStream::warnIfShorterThan(double showSeconds)
{
    const int lengthMs = platform::soundStreamGetLengthMs(stream);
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

// Counts from what was handed to the device and leaves the latency in, so it runs ahead of
// heardTime by that latency.
double MusicStream::smoothTime()
{
    double now = showClock().wallSeconds();
    double music = 0.0, handedAt = 0.0;
    if (lastHandover(music, handedAt))
        return music + (now - handedAt);
    // Samples rather than milliseconds: the position to the sample.
    long long samples = platform::soundStreamGetSamples(stream);
    // The position stands still between steps, so the wall time since a new value was first seen
    // here fills the gap: 44100 samples first seen at 20.000 give 1.015 s at 20.015.
    if (samples != lastSamples) {
        clockAtChange = now;
        lastSamples = samples;
    }
    return samples / kRate + (now - clockAtChange);
}

double MusicStream::timeAfterNextStep(double longestWaitSeconds)
{
    if (!playing())
        return -1.0;
    const long long before = platform::soundStreamGetSamples(stream);
    const double waitStart = showClock().wallSeconds();
    // Polls instead of sleeping, to catch the step as soon as it happens; the time limit ends the
    // wait when the position stays put, as on a paused stream.
    while (platform::soundStreamGetSamples(stream) == before) {
        if (showClock().wallSeconds() - waitStart > longestWaitSeconds)
            return -1.0;
        std::this_thread::yield();
    }
    return smoothTime();
}
