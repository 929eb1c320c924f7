// SoundOutput.h -- the outputs the sound system mixes into, inside the
// platform layer: PulseAudio through libpulse where a server answers, an SDL
// audio device elsewhere.
//
// An output runs its own thread and asks for sound through soundMix, under
// its lock; the sound system takes the same lock (lock/unlock) whenever it
// changes a stream or a channel, so a change lands between two hand-overs.
// With each request the output says when the last sample asked for will be
// heard: PulseAudio reports it for our stream; SDL has no such query, so its
// output counts the device buffer it was opened with.
#pragma once

#include "platform/sdl/SoundStream.h"

#include <cstdint>
#include <memory>

namespace platform {

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Excludes the output's thread (recursive: the sound system nests it).
    virtual void lock() = 0;
    virtual void unlock() = 0;
    // Starts taking sound: the first time a channel is un-paused. Until then
    // the output plays nothing, or silence.
    virtual void start() = 0;
    virtual SoundOutputInfo info() const = 0;
};

// PulseAudio: connects to the server the environment names (PULSE_SERVER,
// the user's runtime folder), never starting one, and opens one playback
// stream of `bufferFrames` target length. Null, without a word, when no
// server answers within a few seconds: the caller then tries SDL.
std::unique_ptr<SoundOutput> openPulseOutput(int rate, int bufferFrames);

// An SDL audio device taking exactly `bufferFrames` a call (SDL converts to
// what the hardware takes). Null, with one line on standard output saying
// why, when there is none.
std::unique_ptr<SoundOutput> openSdlOutput(int rate, int bufferFrames);

// Called by the output on its thread, under its lock: mixes `frames` stereo
// samples of every playing channel into out (silence where none plays). The
// hand-over is dated `counter` (platform/Clock.h); its last sample is heard
// `latency` seconds after that, as the output says.
void soundMix(int16_t* out, int frames, uint64_t counter, double latency);

} // namespace platform
