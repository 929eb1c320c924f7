// MusicStream.h -- the soundtrack: one MP3 file read whole into memory,
// played as a stream from there, opened paused, positioned in milliseconds,
// and a smoothed clock in seconds for lining the picture up with it.
//
// Relies on the sound system in platform/sdl/SoundStream.h. Without a sound
// device or a readable MP3 it says so once and stays silent: the stream
// then never moves, and playing() tells the Demo not to wait for it.
#pragma once

#include <string>
#include <vector>

namespace platform {
struct SoundStream;
}

class MusicStream {
public:
    // Initialises the sound system; the Demo passes no window (null).
    explicit MusicStream(void* window);
    // The show keeps its soundtrack to the end of the process; the
    // destructor (closing the stream) serves tests.
    ~MusicStream();
    MusicStream(const MusicStream&) = delete;
    MusicStream& operator=(const MusicStream&) = delete;

    // Reads the file (a plain path, not an archive member), opens the stream
    // from memory and starts it paused on a free channel.
    void open(const char* fileName);
    // Moves playback to `ms` from the start of the music, to the sample.
    void setTimeMs(int ms);
    // The stream position in milliseconds; it advances in steps of the
    // device buffer, not continuously.
    int timeMs();
    // Seconds: the position plus the wall time (ShowClock) since the
    // position last changed -- since the sound was handed to the device,
    // when the sound system says when that was.
    double smoothTime();
    // The last hand-over of sound to the device: the position it reached
    // (seconds of music) and when (ShowClock wall seconds). False before any.
    bool lastHandover(double& musicSeconds, double& wallSeconds);
    // The same with the latency the output gave with it.
    struct Handover {
        double music = 0.0;   // seconds of music handed over
        double wall = 0.0;    // ShowClock wall seconds
        double latency = 0.0; // seconds until the last of it is heard
        // Seconds of music heard at wall time `at`, while it plays on.
        double heardAt(double at) const { return music - latency + (at - wall); }
    };
    bool lastHandover(Handover& handover);
    // Seconds of music heard right now: the last hand-over less its latency,
    // plus the wall time since. Before any hand-over: the position.
    double heardTime();
    // The device buffer the show asks for (kBufferMs), in seconds: where no
    // output reports its latency, every hand-over counts this much.
    static double deviceBufferSeconds();
    // The output's positions move in real time (not on SDL's disk driver,
    // which writes a file at a pace of its own): a clock may follow them.
    bool keepsRealTime() const;
    // What the sound plays through ("PulseAudio", "alsa", "dummy", ...), and
    // whether that output reports its latency (else the device buffer counts).
    const char* outputName() const;
    bool latencyReported() const;
    // Waits (at most `longestWaitSeconds` of wall time) until the position
    // moves on, and returns the smoothed time right then: the exact position
    // at that moment. Returns a negative value when the stream is not playing
    // or does not move in time.
    double timeAfterNextStep(double longestWaitSeconds);

    // Says so when the music ends before `showSeconds`: the rest of the
    // show then plays in silence.
    void warnIfShorterThan(double showSeconds);

    // A stream is open on a channel, so its position will move once the
    // channel is un-paused.
    bool playing() const { return channel >= 0; }

    platform::SoundStream* stream = nullptr; // null until open succeeds
    std::vector<unsigned char> fileData;     // the whole file; the stream plays from it
    int channel = -1;                        // the channel the stream was started on
    std::string fileName;                    // as "demo.cfg" names it

private:
    bool soundReady = false; // the device opened (its failure was reported)
};
