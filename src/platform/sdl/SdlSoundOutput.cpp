// SdlSoundOutput.cpp -- the sound output on an SDL2 audio device, where no
// PulseAudio server answers (or SDL_AUDIODRIVER names another driver).
//
// The device calls back on its own thread for exactly one device buffer at a
// time. SDL 2.26 cannot say how long the sound it takes waits before it is
// heard, so each hand-over counts the one device buffer it fills: its last
// sample is heard that long after the call.
#include "platform/sdl/SoundOutput.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace platform {

namespace {

void SDLCALL fillDevice(void* userData, Uint8* bytes, int len)
{
    const double latency = *static_cast<const double*>(userData);
    soundMix(reinterpret_cast<int16_t*>(bytes), len / 4, SDL_GetPerformanceCounter(), latency);
}

// Without sound hardware ALSA (and sndio over it) can only fail, and says so
// at length on standard error: look only for a sound server then.
// Returns true when it narrowed the search.
bool lookOnlyForSoundServersWithoutHardware()
{
    const char* chosen = SDL_getenv("SDL_AUDIODRIVER");
    if ((chosen && *chosen) || access("/dev/snd", F_OK) == 0)
        return false;
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "pulseaudio,pipewire,jack");
    return true;
}

class SdlSoundOutput : public SoundOutput {
public:
    SdlSoundOutput(SDL_AudioDeviceID device, double bufferSeconds)
        : device(device), bufferSeconds(bufferSeconds)
    {
        const char* driver = SDL_GetCurrentAudioDriver();
        std::snprintf(driverName, sizeof driverName, "%s", driver ? driver : "SDL");
    }
    ~SdlSoundOutput() override
    {
        SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    void lock() override { SDL_LockAudioDevice(device); }
    void unlock() override { SDL_UnlockAudioDevice(device); }
    void start() override
    {
        SDL_PauseAudioDevice(device, 0);
        started = true;
    }
    SoundOutputInfo info() const override
    {
        SoundOutputInfo out;
        out.name = driverName;
        out.latencyReported = false;
        // The disk driver writes whenever a sleep of its own ends, some 5 %
        // slower than real time (the dummy's positions the mixer keeps to
        // the wall clock).
        out.keepsRealTime = std::strcmp(driverName, "disk") != 0;
        out.bufferSeconds = bufferSeconds;
        // A device that went away (unplugged, its server ended) stops.
        out.lost = started && SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_STOPPED;
        return out;
    }

    SDL_AudioDeviceID device;
    double bufferSeconds; // read by the device's callback: the latency of every hand-over
    char driverName[32] = {};
    bool started = false; // un-paused once
};

} // namespace

std::unique_ptr<SoundOutput> openSdlOutput(int rate, int bufferFrames)
{
    bool serversOnly = lookOnlyForSoundServersWithoutHardware();
    // SIGINT and SIGTERM stay with the shell, which ends the show on them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (serversOnly)
            std::printf("sound: no sound hardware and no sound server, the show runs silently\n");
        else
            std::printf("sound: no sound device (%s), the show runs silently\n", SDL_GetError());
        return nullptr;
    }
    // The callback reads the figure through its user data, which must exist
    // before the device does.
    auto output = std::make_unique<SdlSoundOutput>(0, static_cast<double>(bufferFrames) / rate);
    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(bufferFrames);
    want.callback = fillDevice;
    want.userdata = &output->bufferSeconds;
    // No changes allowed: SDL converts to whatever the hardware takes and
    // calls back with exactly this buffer size.
    output->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!output->device) {
        std::printf("sound: no sound device (%s), the show runs silently\n", SDL_GetError());
        output.reset(); // quits the subsystem; closing device 0 does nothing
        return nullptr;
    }
    return output;
}

} // namespace platform
