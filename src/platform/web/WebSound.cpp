// WebSound.cpp -- the sound system in the browser: the soundtrack decoded by
// the browser (decodeAudioData) and played by Web Audio, one stream on one
// channel, which is all the show plays.
//
// Positions are the AudioContext's own clock: the stream's position is the
// music at currentTime (what Web Audio renders now), and a hand-over is that
// position with the wall time it was read at and the latency until it is
// heard, from getOutputTimestamp() (the context time heard at a
// performance.now() time) where the browser gives it, else outputLatency and
// baseLatency. The show's clock counts it as it counts the sound server's
// latency on the desktop.
#include "platform/sdl/SoundOutput.h"
#include "platform/sdl/SoundStream.h"

#include "platform/sdl/Clock.h"

#include <emscripten.h>
#include <cstdint>

namespace {

constexpr double kRate = 44100.0; // samples per second

EM_JS(int, qxAudioInit, (int rate), {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context)
        return 0;
    var audio = Module.qxAudio = {buffer: null, playing: false, offset: 0, start: 0, source: null};
    try {
        audio.ctx = new Context({sampleRate: rate, latencyHint: "interactive"});
    } catch (e) {
        console.log("sound: the browser gives no AudioContext at " + rate + " Hz: " + e);
        return 0;
    }
    if (Module.quorvexPage)
        Module.quorvexPage.audioReady(audio);
    return 1;
});

EM_ASYNC_JS(double, qxAudioDecode, (const void* data, int length), {
    var audio = Module.qxAudio;
    if (!audio)
        return 0;
    var bytes = HEAPU8.slice(data, data + length).buffer;
    try {
        audio.buffer = await audio.ctx.decodeAudioData(bytes);
    } catch (e) {
        console.log("sound: the browser cannot decode the soundtrack: " + e);
        return 0;
    }
    return audio.buffer.duration;
});

EM_JS(double, qxAudioPosition, (), {
    var a = Module.qxAudio;
    if (!a || !a.buffer)
        return 0;
    var at = a.offset + (a.playing ? Math.max(0, a.ctx.currentTime - a.start) : 0);
    return Math.min(at, a.buffer.duration);
});

// Writes the heard position and its latency: [music seconds at `now`,
// seconds until that music is heard, performance.now() of the reading].
EM_JS(int, qxAudioHandover, (double* out), {
    var a = Module.qxAudio;
    if (!a || !a.buffer || !a.playing || a.ctx.state !== "running")
        return 0;
    var now = performance.now();
    var rendered = a.ctx.currentTime;
    var latency = (a.ctx.outputLatency || 0) + (a.ctx.baseLatency || 0);
    if (a.ctx.getOutputTimestamp) {
        var ts = a.ctx.getOutputTimestamp();
        if (ts.performanceTime > 0 && ts.contextTime > 0)
            latency = rendered - (ts.contextTime + (now - ts.performanceTime) / 1000);
    }
    var music = a.offset + Math.max(0, rendered - a.start);
    if (music >= a.buffer.duration)
        return 0;
    HEAPF64[out >> 3] = music;
    HEAPF64[(out >> 3) + 1] = Math.max(0, latency);
    HEAPF64[(out >> 3) + 2] = now;
    return 1;
});

EM_JS(void, qxAudioPlay, (int play), {
    var a = Module.qxAudio;
    if (!a || !a.buffer)
        return;
    if (a.playing) {
        a.offset = Math.min(a.buffer.duration, a.offset + Math.max(0, a.ctx.currentTime - a.start));
        a.source.onended = null;
        a.source.stop();
        a.source.disconnect();
        a.source = null;
        a.playing = false;
    }
    if (!play)
        return;
    var source = a.ctx.createBufferSource();
    source.buffer = a.buffer;
    source.connect(a.ctx.destination);
    a.start = a.ctx.currentTime;
    source.start(a.start, a.offset);
    a.source = source;
    a.playing = true;
});

EM_JS(void, qxAudioSeek, (double seconds), {
    var a = Module.qxAudio;
    if (!a || !a.buffer)
        return;
    var playing = a.playing;
    if (playing) {
        a.source.onended = null;
        a.source.stop();
        a.source.disconnect();
        a.playing = false;
    }
    a.offset = Math.max(0, Math.min(seconds, a.buffer.duration));
    if (playing) {
        var source = a.ctx.createBufferSource();
        source.buffer = a.buffer;
        source.connect(a.ctx.destination);
        a.start = a.ctx.currentTime;
        source.start(a.start, a.offset);
        a.source = source;
        a.playing = true;
    }
});

EM_JS(double, qxAudioBaseLatency, (), {
    return Module.qxAudio && Module.qxAudio.ctx ? (Module.qxAudio.ctx.baseLatency || 0) : 0;
});

bool ready = false;
double durationSeconds = 0.0;
bool streamOpen = false;
platform::SoundStream* const kStream = reinterpret_cast<platform::SoundStream*>(1);

} // namespace

namespace platform {

void soundSetBufferSize(int) {}

void soundSetWindow(void*) {}

bool soundInit(int mixRate, int, unsigned)
{
    if (!ready)
        ready = qxAudioInit(mixRate) != 0;
    return ready;
}

void soundClose()
{
    if (streamOpen)
        qxAudioPlay(0);
}

SoundOutputInfo soundOutput()
{
    SoundOutputInfo info;
    if (!ready)
        return info;
    info.name = "Web Audio";
    info.latencyReported = true;
    info.keepsRealTime = true;
    info.bufferSeconds = qxAudioBaseLatency();
    return info;
}

SoundStream* soundStreamOpen(const void* data, unsigned mode, size_t length)
{
    if (!ready || !data || !(mode & kSoundLoadMemory) || length == 0 || length > 0x7fffffff || streamOpen)
        return nullptr;
    durationSeconds = qxAudioDecode(data, static_cast<int>(length));
    if (durationSeconds <= 0)
        return nullptr;
    streamOpen = true;
    return kStream;
}

void soundStreamClose(SoundStream* stream)
{
    if (stream != kStream || !streamOpen)
        return;
    qxAudioPlay(0);
    streamOpen = false;
}

int soundStreamPlay(int, SoundStream* stream, void*, bool paused)
{
    if (stream != kStream || !streamOpen)
        return -1;
    qxAudioPlay(paused ? 0 : 1);
    return 0;
}

bool soundSetPaused(int channel, bool paused)
{
    if (channel != 0 || !streamOpen)
        return false;
    qxAudioPlay(paused ? 0 : 1);
    return true;
}

bool soundStreamSetTime(SoundStream* stream, int milliseconds)
{
    if (stream != kStream || !streamOpen)
        return false;
    qxAudioSeek(milliseconds * 0.001);
    return true;
}

int soundStreamGetTime(SoundStream* stream)
{
    if (stream != kStream || !streamOpen)
        return 0;
    return static_cast<int>(qxAudioPosition() * 1000.0);
}

long long soundStreamGetSamples(SoundStream* stream)
{
    if (stream != kStream || !streamOpen)
        return 0;
    return static_cast<long long>(qxAudioPosition() * kRate);
}

int soundStreamRead(SoundStream*, int16_t*, int)
{
    return 0; // the browser plays the decoded music itself
}

int soundStreamGetLengthMs(SoundStream* stream)
{
    if (stream != kStream || !streamOpen)
        return 0;
    return static_cast<int>(durationSeconds * 1000.0);
}

bool soundStreamLastHandover(SoundStream* stream, SoundHandover& handover)
{
    double reading[3];
    if (stream != kStream || !streamOpen || !qxAudioHandover(reading))
        return false;
    handover.samples = static_cast<long long>(reading[0] * kRate);
    handover.latency = reading[1];
    handover.counter = static_cast<uint64_t>(reading[2] * 1000.0);
    return true;
}

bool soundStreamLastHandover(SoundStream* stream, long long& samples, uint64_t& counter)
{
    SoundHandover handover;
    if (!soundStreamLastHandover(stream, handover))
        return false;
    samples = handover.samples;
    counter = handover.counter;
    return true;
}

void soundObserveHandovers(SoundHandoverObserver, void*) {}

} // namespace platform
