// SoundStream.h -- the sound system the soundtrack plays through: one output
// and a few channels, each playing a compressed stream decoded from a block
// of memory. It offers the calls of the streaming sound library the show was
// written against, one function each, in our own names, and says for every
// hand-over of sound to the output when it will be heard.
//
// Underneath: PulseAudio through libpulse where a server answers (the
// latency of our own stream, as the server reports it), else SDL2 audio
// (44.1 kHz, stereo, signed 16-bit; SDL has no latency query, so the device
// buffer is counted); libmpg123 decodes MP3 gaplessly (sample 0 of the
// stream is the first sample the encoder was given) with sample-accurate
// seeking. Callers use it from one thread; the output's thread is reached
// only through these functions, which lock it where they touch shared
// state. On SDL's dummy driver, which plays nowhere, positions keep to the
// wall clock rather than to the driver's own (slow) pace.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct SoundStream;

// Mode flags for soundStreamOpen. 16-bit signed output is the only format;
// the stream plays in the channel count of its file, mixed to stereo.
enum : unsigned {
    kSoundLoadMemory = 1u << 0,   // the "file" argument is a block of memory (required)
    kSoundMpegAccurate = 1u << 1, // seek to the exact sample (always done)
    kSoundHardware2d = 1u << 2,   // accepted; all mixing is in software
};

constexpr int kSoundFreeChannel = -1; // soundStreamPlay: pick any free channel

// Length of the device buffer in milliseconds, before soundInit. An SDL
// device takes this much sound at a time, and stream positions advance in
// steps of it; PulseAudio is asked for this much buffered sound and takes it
// in the steps it chooses, none longer. Default 40.
void soundSetBufferSize(int milliseconds);
// The window the sound belongs to, before soundInit; kept for the calling
// sequence, the SDL device needs none.
void soundSetWindow(void* window);
// Opens the output at mixRate (only 44100 is offered) with up to
// maxChannels channels: PulseAudio when a server answers and SDL_AUDIODRIVER
// names no other driver ("pulseaudio" or unset), else SDL's device. False
// (with one line on standard output saying why) when there is no output;
// the show then runs without sound. Calling it again while the output is
// open changes nothing and returns true.
bool soundInit(int mixRate, int maxChannels, unsigned flags);
// Closes the output and stops every channel; streams stay valid. The show
// never calls it (the process ends with the sound); tests do.
void soundClose();

// What the sound plays through.
struct SoundOutputInfo {
    const char* name = "none";    // "PulseAudio", or SDL's driver ("alsa", "dummy", "disk", ...)
    bool latencyReported = false; // the output reports its latency at every hand-over
                                  // (PulseAudio); otherwise the device buffer is counted
    bool keepsRealTime = false;   // positions move in real time: sound cards and servers,
                                  // and SDL's dummy driver, kept to the wall clock; not
                                  // SDL's disk driver, which writes at a pace of its own
    double bufferSeconds = 0.0;   // the buffer the output was asked for
    long underflows = 0;          // times the output ran dry since it opened, as PulseAudio
                                  // tells (a busy machine); SDL does not tell
    bool lost = false;            // the output went away after it opened (a sound server
                                  // that ended, a device unplugged): nothing is heard since
};
// The open output; name "none" while there is none.
SoundOutputInfo soundOutput();

// A stream over `length` bytes at `data`, which must stay alive and unchanged
// as long as the stream. Null when the bytes are not a playable MP3 (44.1 kHz)
// or the mode lacks kSoundLoadMemory. Needs no device.
SoundStream* soundStreamOpen(const void* data, unsigned mode, size_t length);
// Stops the stream's channel and frees the stream (not its data). The show
// never closes its soundtrack; tests do.
void soundStreamClose(SoundStream* stream);
// Starts the stream on `channel` (kSoundFreeChannel for any free one),
// paused if asked; returns the channel, or -1 without a device or channel.
// The dsp argument is accepted for the calling sequence and must be null.
int soundStreamPlay(int channel, SoundStream* stream, void* dsp, bool paused);
// Pauses or resumes a channel; false for a channel not playing.
bool soundSetPaused(int channel, bool paused);
// Moves the stream to `milliseconds` from its start (clamped to its length),
// to the sample: round(ms * 44.1). False for a null stream.
bool soundStreamSetTime(SoundStream* stream, int milliseconds);
// The stream position in milliseconds: the end of the sound handed to the
// output so far (or the position set, before any was handed). It advances by
// one device buffer at a time on SDL (on the dummy driver, by what the wall
// clock says has played), by what the server asks for on PulseAudio, and
// stops at the stream's end. 0 for a null stream.
int soundStreamGetTime(SoundStream* stream);
// The same position in samples (for measuring).
long long soundStreamGetSamples(SoundStream* stream);
// Decodes up to `frames` stereo samples from the stream's position into out
// (2 x frames values) and moves the position on, as playing would: for a
// stream that plays on no channel (the video export). Returns how many it
// got, fewer only at the end of the stream; 0 for a null stream.
int soundStreamRead(SoundStream* stream, int16_t* out, int frames);
// The stream's length in milliseconds, from the frames really in the data
// (a cut file is as long as what is left of it); 0 for a null stream.
int soundStreamGetLengthMs(SoundStream* stream);
// The position in samples and the high-resolution counter reading at the
// moment it was handed to the device (platform/Clock.h). False, with the
// counter 0, before any sound was handed over since the stream was opened or
// moved.
bool soundStreamLastHandover(SoundStream* stream, long long& samples, uint64_t& counter);

// The last hand-over with its latency: the sample at `samples` - 1, the last
// one handed over, is heard `latency` seconds after `counter`, as the output
// says (PulseAudio: the latency of our stream, reported by the server; SDL:
// the device buffer). So the music heard at counter time c is
// samples / 44100 - latency + (c - counter) seconds, while it plays on.
struct SoundHandover {
    long long samples = 0; // the stream position reached
    uint64_t counter = 0;  // counter reading of the hand-over; 0: none
    double latency = 0.0;  // seconds
};
bool soundStreamLastHandover(SoundStream* stream, SoundHandover& handover);

// For measuring and tests: called on the output's thread, with the output
// locked, each time a stream has handed sound to the output, with the
// stream's new position in samples and the counter reading of the hand-over.
// Null stops it. It must not call these functions.
using SoundHandoverObserver = void (*)(SoundStream* stream, long long position, uint64_t counter, void* data);
void soundObserveHandovers(SoundHandoverObserver observer, void* data);

} // namespace platform
