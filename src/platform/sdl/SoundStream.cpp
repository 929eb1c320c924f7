// SoundStream.cpp -- the sound system's streams, channels and mixing on
// libmpg123; the outputs (platform/sdl/SoundOutput.h) ask for sound through
// soundMix.
//
// The mixer decodes every playing, un-paused channel's stream straight into
// the output's buffer; a stream's position counts the samples handed over,
// and each hand-over keeps the latency the output gave with it. Calls from
// the show's thread take the output's lock while they change a stream or a
// channel; the output asks under the same lock, so a seek or a pause lands
// between two hand-overs, never inside one.
//
// SDL's dummy driver plays nowhere and calls back on a sleep of its own that
// runs about 15 % slow (some 46 ms for each 40 ms buffer). Its streams keep
// to the wall clock instead: each hand-over brings what the time since the
// channel started playing asks for, the surplus decoded and dropped.
#include "platform/sdl/SoundStream.h"

#include "platform/sdl/Clock.h"
#include "platform/sdl/SoundOutput.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace platform {

struct SoundStream {
    const unsigned char* data = nullptr;
    size_t size = 0;
    size_t readPos = 0;          // the decoder's read position in data
    mpg123_handle* decoder = nullptr;
    long long position = 0;      // samples handed to the device (or set)
    uint64_t handedAt = 0;       // counter reading of the last hand-over; 0: none since set
    double handedLatency = 0.0;  // seconds from then until its last sample is heard
    long long length = 0;        // samples in the stream
    bool ended = false;
};

namespace {

constexpr int kRate = 44100;

struct Channel {
    SoundStream* stream = nullptr;
    bool paused = true;
    // On a device paced by the wall clock: the counter at this channel's
    // first hand-over since it was last un-paused (0: none yet), and the
    // samples handed over since.
    uint64_t playingSince = 0;
    long long handedSince = 0;
};

struct SoundSystem {
    int bufferMs = 40;
    std::unique_ptr<SoundOutput> output; // null: no output open
    bool outputRunning = false;
    bool pacedByWallClock = false; // the output plays nowhere (SDL's dummy driver)
    std::vector<Channel> channels;
    std::vector<int16_t> scratch; // one buffer of decoded stereo samples
    SoundHandoverObserver observer = nullptr;
    void* observerData = nullptr;
};

SoundSystem sound;

class DeviceLock {
public:
    DeviceLock() : output(sound.output.get())
    {
        if (output) output->lock();
    }
    ~DeviceLock()
    {
        if (output) output->unlock();
    }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

private:
    SoundOutput* output;
};

// Un-pausing the first channel starts the output, under the lock.
void startOutputOnce()
{
    if (sound.output && !sound.outputRunning) {
        sound.output->start();
        sound.outputRunning = true;
    }
}

ssize_t readMemory(void* handle, void* dst, size_t count)
{
    auto* s = static_cast<SoundStream*>(handle);
    size_t n = std::min(count, s->size - s->readPos);
    std::memcpy(dst, s->data + s->readPos, n);
    s->readPos += n;
    return static_cast<ssize_t>(n);
}

off_t seekMemory(void* handle, off_t offset, int whence)
{
    auto* s = static_cast<SoundStream*>(handle);
    off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<off_t>(s->readPos) : static_cast<off_t>(s->size);
    if (offset < -base || offset > static_cast<off_t>(s->size) - base) return -1;
    s->readPos = static_cast<size_t>(base + offset);
    return static_cast<off_t>(s->readPos);
}

// Decodes up to `frames` stereo samples of the stream into out; returns how
// many it got (fewer only at the end of the stream).
int decode(SoundStream& s, int16_t* out, int frames)
{
    int got = 0;
    while (got < frames && !s.ended) {
        size_t done = 0;
        int rc = mpg123_read(s.decoder, reinterpret_cast<unsigned char*>(out + 2 * got),
                             static_cast<size_t>(frames - got) * 4, &done);
        got += static_cast<int>(done / 4);
        if (rc == MPG123_DONE || (rc != MPG123_OK && rc != MPG123_NEW_FORMAT && done == 0)) s.ended = true;
    }
    return got;
}

// On a device paced by the wall clock: decodes and drops what the channel
// is behind the wall clock after `frames` more are handed over now (at most
// a second's worth a call); returns how many it dropped.
int catchUpWithTheWallClock(Channel& ch, int frames, uint64_t now)
{
    if (ch.playingSince == 0) {
        ch.playingSince = now;
        ch.handedSince = frames;
        return 0;
    }
    const double elapsed =
        static_cast<double>(now - ch.playingSince) / static_cast<double>(performanceFrequency());
    const long long due = static_cast<long long>(elapsed * kRate) + frames;
    long long behind = std::min<long long>(due - ch.handedSince - frames, kRate);
    int dropped = 0;
    while (behind > 0 && !ch.stream->ended) {
        int got = decode(*ch.stream, sound.scratch.data(), static_cast<int>(std::min<long long>(behind, frames)));
        dropped += got;
        behind -= got;
    }
    ch.handedSince += frames + dropped;
    return dropped;
}

} // namespace

void soundMix(int16_t* out, int frames, uint64_t now, double latency)
{
    std::memset(out, 0, static_cast<size_t>(frames) * 4);
    if (sound.scratch.size() < static_cast<size_t>(frames) * 2) return; // never: outputs ask no more
    bool first = true;
    for (Channel& ch : sound.channels) {
        if (!ch.stream || ch.paused || ch.stream->ended) continue;
        SoundStream& s = *ch.stream;
        if (sound.pacedByWallClock)
            s.position += catchUpWithTheWallClock(ch, frames, now);
        int got = decode(s, sound.scratch.data(), frames);
        s.position += got;
        s.handedAt = now;
        // The stream's last sample may come before the end of the request.
        s.handedLatency = latency - static_cast<double>(frames - got) / kRate;
        if (sound.observer) sound.observer(&s, s.position, now, sound.observerData);
        if (first) {
            std::memcpy(out, sound.scratch.data(), static_cast<size_t>(got) * 4);
            first = false;
        } else {
            for (int i = 0; i < got * 2; ++i)
                out[i] = static_cast<int16_t>(std::clamp(out[i] + sound.scratch[i], -32768, 32767));
        }
    }
}

void soundSetBufferSize(int milliseconds)
{
    if (!sound.output) sound.bufferMs = std::clamp(milliseconds, 5, 2000);
}

void soundSetWindow(void*)
{
}

namespace {

// PulseAudio is asked first unless SDL_AUDIODRIVER names another driver.
bool pulseAudioWanted()
{
    const char* chosen = std::getenv("SDL_AUDIODRIVER");
    return !chosen || !*chosen || std::strcmp(chosen, "pulseaudio") == 0 || std::strcmp(chosen, "pulse") == 0;
}

} // namespace

bool soundInit(int mixRate, int maxChannels, unsigned)
{
    if (sound.output) return true;
    if (mixRate != kRate) {
        std::printf("sound: mix rate %d is not offered (only %d), the show runs silently\n", mixRate, kRate);
        return false;
    }
    const int bufferFrames = std::max(64, sound.bufferMs * kRate / 1000);
    sound.scratch.assign(static_cast<size_t>(bufferFrames) * 2, 0);
    sound.channels.assign(static_cast<size_t>(std::clamp(maxChannels, 1, 64)), Channel{});
    sound.outputRunning = false; // starts when a channel is first un-paused
    std::unique_ptr<SoundOutput> output;
    if (pulseAudioWanted())
        output = openPulseOutput(kRate, bufferFrames);
    if (!output)
        output = openSdlOutput(kRate, bufferFrames);
    if (!output) {
        sound.channels.clear();
        return false;
    }
    {
        // The output may already be asking (for silence, while nothing plays).
        SoundOutput* raw = output.get();
        raw->lock();
        sound.pacedByWallClock = std::strcmp(raw->info().name, "dummy") == 0;
        sound.output = std::move(output);
        raw->unlock();
    }
    // The output's thread reads `sound`: at exit it must stop before `sound`
    // is destroyed. Handlers registered now run before the destructors of
    // objects constructed earlier, `sound` among them.
    static bool closeAtExit = false;
    if (!closeAtExit)
        closeAtExit = std::atexit(soundClose) == 0;
    return true;
}

void soundClose()
{
    if (!sound.output) return;
    // Closing stops the output's thread; only then is the state let go.
    std::unique_ptr<SoundOutput> output = std::move(sound.output);
    output.reset();
    sound.outputRunning = false;
    sound.channels.clear();
}

SoundOutputInfo soundOutput()
{
    return sound.output ? sound.output->info() : SoundOutputInfo{};
}

SoundStream* soundStreamOpen(const void* data, unsigned mode, size_t length)
{
    if (!(mode & kSoundLoadMemory) || !data || length == 0) return nullptr;
    auto* s = new SoundStream;
    s->data = static_cast<const unsigned char*>(data);
    s->size = length;
    int err = MPG123_OK;
    s->decoder = mpg123_new(nullptr, &err);
    bool ok = s->decoder != nullptr;
    if (ok) {
        mpg123_param(s->decoder, MPG123_FLAGS, MPG123_GAPLESS | MPG123_FORCE_STEREO | MPG123_QUIET, 0.0);
        // Every rate is let through the decoder and refused below: a rate it
        // may not output makes libmpg123 print an error line of its own,
        // whatever MPG123_QUIET says.
        mpg123_format_none(s->decoder);
        const long* rates = nullptr;
        size_t rateCount = 0;
        mpg123_rates(&rates, &rateCount);
        for (size_t i = 0; i < rateCount; ++i)
            mpg123_format(s->decoder, rates[i], MPG123_STEREO, MPG123_ENC_SIGNED_16);
        ok = mpg123_replace_reader_handle(s->decoder, readMemory, seekMemory, nullptr) == MPG123_OK
          && mpg123_open_handle(s->decoder, s) == MPG123_OK;
    }
    long rate = 0;
    int channels = 0, encoding = 0;
    // Reading the format decodes the first frame header: garbage and other
    // sample rates fail here. The scan indexes every frame, so seeks go
    // straight to the right one.
    ok = ok && mpg123_getformat(s->decoder, &rate, &channels, &encoding) == MPG123_OK && rate == kRate
       && mpg123_scan(s->decoder) == MPG123_OK;
    if (ok) {
        s->length = mpg123_length(s->decoder);
        ok = s->length > 0 && mpg123_seek(s->decoder, 0, SEEK_SET) == 0;
    }
    if (!ok) {
        if (s->decoder) mpg123_delete(s->decoder);
        delete s;
        return nullptr;
    }
    return s;
}

void soundStreamClose(SoundStream* stream)
{
    if (!stream) return;
    {
        DeviceLock lock;
        for (Channel& ch : sound.channels)
            if (ch.stream == stream) ch = Channel{};
    }
    mpg123_delete(stream->decoder);
    delete stream;
}

int soundStreamPlay(int channel, SoundStream* stream, void* dsp, bool paused)
{
    if (!sound.output || !stream || dsp) return -1;
    DeviceLock lock;
    if (channel == kSoundFreeChannel) {
        for (size_t i = 0; i < sound.channels.size() && channel < 0; ++i)
            if (!sound.channels[i].stream) channel = static_cast<int>(i);
    }
    if (channel < 0 || channel >= static_cast<int>(sound.channels.size())) return -1;
    sound.channels[static_cast<size_t>(channel)] = Channel{stream, paused};
    if (!paused) startOutputOnce();
    return channel;
}

bool soundSetPaused(int channel, bool paused)
{
    if (!sound.output || channel < 0 || channel >= static_cast<int>(sound.channels.size())) return false;
    DeviceLock lock;
    Channel& ch = sound.channels[static_cast<size_t>(channel)];
    if (!ch.stream) return false;
    ch.paused = paused;
    if (paused) ch.playingSince = 0;
    if (!paused) startOutputOnce();
    return true;
}

bool soundStreamSetTime(SoundStream* stream, int milliseconds)
{
    if (!stream) return false;
    DeviceLock lock;
    long long target = (static_cast<long long>(std::max(0, milliseconds)) * kRate + 500) / 1000;
    target = std::min(target, stream->length);
    off_t at = mpg123_seek(stream->decoder, static_cast<off_t>(target), SEEK_SET);
    if (at < 0) return false;
    stream->position = at;
    stream->handedAt = 0;
    stream->ended = false;
    return true;
}

int soundStreamGetTime(SoundStream* stream)
{
    if (!stream) return 0;
    return static_cast<int>(soundStreamGetSamples(stream) * 1000 / kRate);
}

bool soundStreamLastHandover(SoundStream* stream, long long& samples, uint64_t& counter)
{
    SoundHandover handover;
    bool handed = soundStreamLastHandover(stream, handover);
    if (stream) {
        samples = handover.samples;
        counter = handover.counter;
    }
    return handed;
}

bool soundStreamLastHandover(SoundStream* stream, SoundHandover& handover)
{
    if (!stream) return false;
    DeviceLock lock;
    handover.samples = stream->position;
    handover.counter = stream->handedAt;
    handover.latency = stream->handedLatency;
    return handover.counter != 0;
}

long long soundStreamGetSamples(SoundStream* stream)
{
    if (!stream) return 0;
    DeviceLock lock;
    return stream->position;
}

int soundStreamRead(SoundStream* stream, int16_t* out, int frames)
{
    if (!stream || !out || frames <= 0) return 0;
    DeviceLock lock;
    int got = decode(*stream, out, frames);
    stream->position += got;
    return got;
}

int soundStreamGetLengthMs(SoundStream* stream)
{
    return stream ? static_cast<int>(stream->length * 1000 / kRate) : 0;
}

void soundObserveHandovers(SoundHandoverObserver observer, void* data)
{
    DeviceLock lock;
    sound.observer = observer;
    sound.observerData = data;
}

} // namespace platform
