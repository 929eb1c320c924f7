// PulseSoundOutput.cpp -- the sound output on a PulseAudio server, through
// libpulse's threaded main loop and one playback stream.
//
// Why the stream API and not pa_simple: the server asks for sound on the
// main loop's thread (the write callback), as an SDL device does, so the
// same mixer serves both outputs; and the stream keeps timing information
// the server sends on its own (auto timing updates, interpolated between
// them), so the latency of our stream can be asked at every hand-over
// without a round trip to the server. pa_simple blocks a thread of ours in
// every write and has no pausing.
//
// The stream asks for a target length of one device buffer with the latency
// adjusted (PA_STREAM_ADJUST_LATENCY): the server then sizes its own sink
// latency so that the whole way to the speaker is about that long; whatever
// it really is, pa_stream_get_latency reports it -- the sound still queued
// for our stream plus the sink's own latency -- and each hand-over carries it.
// The stream plays from the moment it is open, silence while no channel
// plays: a sink that was idle can take a while to start taking sound (a null
// sink that had rendered ahead sleeps up to two seconds), and that wait then
// falls in the loading, not at the first frame of the show.
#include "platform/sdl/SoundOutput.h"

#include "platform/sdl/Clock.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>

namespace platform {

namespace {

constexpr pa_usec_t kLongestWaitForServer = 3 * PA_USEC_PER_SEC;

class PulseSoundOutput : public SoundOutput {
public:
    PulseSoundOutput(int rate, int bufferFrames) : rate(rate), bufferFrames(bufferFrames) {}
    ~PulseSoundOutput() override
    {
        // Stopping joins the loop's thread; everything after runs alone.
        if (loop)
            pa_threaded_mainloop_stop(loop);
        if (stream) {
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop)
            pa_threaded_mainloop_free(loop);
    }

    // Connects and opens the stream; false when the server is not there, or
    // does not answer in time.
    bool open();

    void lock() override { pa_threaded_mainloop_lock(loop); }
    void unlock() override { pa_threaded_mainloop_unlock(loop); }
    // The stream plays (silence) from the start.
    void start() override {}
    SoundOutputInfo info() const override
    {
        SoundOutputInfo out;
        out.name = "PulseAudio";
        out.latencyReported = true;
        out.keepsRealTime = true;
        out.bufferSeconds = static_cast<double>(bufferFrames) / rate;
        out.underflows = underflows.load();
        out.lost = lost.load();
        return out;
    }

private:
    // A context or stream that fails after the output opened is a server
    // that went away (or dropped us): the output is lost for good.
    static void signalLoop(pa_context* c, void* self)
    {
        auto* output = static_cast<PulseSoundOutput*>(self);
        if (output->opened && !PA_CONTEXT_IS_GOOD(pa_context_get_state(c)))
            output->lost = true;
        output->signal();
    }
    static void signalLoopForStream(pa_stream* s, void* self)
    {
        auto* output = static_cast<PulseSoundOutput*>(self);
        if (output->opened && !PA_STREAM_IS_GOOD(pa_stream_get_state(s)))
            output->lost = true;
        output->signal();
    }
    static void giveUp(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
    {
        static_cast<PulseSoundOutput*>(self)->timedOut = true;
        static_cast<PulseSoundOutput*>(self)->signal();
    }
    static void ranDry(pa_stream*, void* self) { ++static_cast<PulseSoundOutput*>(self)->underflows; }
    static void writeRequested(pa_stream*, size_t bytes, void* self)
    {
        static_cast<PulseSoundOutput*>(self)->write(bytes);
    }
    void signal() { pa_threaded_mainloop_signal(loop, 0); }

    // On the loop's thread: hands over `bytes` of sound, one buffer at most
    // at a time, each with the latency of its last sample.
    void write(size_t bytes);
    // Seconds from now until everything written so far is heard, as the
    // server's timing information says; the device buffer before the first
    // information has come.
    double latencyOfWhatIsWritten() const;

    const int rate;
    const int bufferFrames;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    bool timedOut = false;
    std::atomic<long> underflows{0}; // counted on the loop's thread, read on any
    std::atomic<bool> opened{false}; // the stream was ready once
    std::atomic<bool> lost{false};   // and failed since
};

bool PulseSoundOutput::open()
{
    loop = pa_threaded_mainloop_new();
    if (!loop)
        return false;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    context = pa_context_new(api, "Quorvex");
    if (!context)
        return false;
    pa_context_set_state_callback(context, signalLoop, this);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;

    lock();
    if (pa_threaded_mainloop_start(loop) < 0) {
        unlock();
        return false;
    }
    pa_time_event* deadline = pa_context_rttime_new(context, pa_rtclock_now() + kLongestWaitForServer, giveUp, this);
    auto waitFor = [&](auto ready, auto failed) {
        while (!ready() && !failed() && !timedOut)
            pa_threaded_mainloop_wait(loop);
        return ready();
    };
    bool ok = waitFor([&] { return pa_context_get_state(context) == PA_CONTEXT_READY; },
                      [&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)); });
    if (ok) {
        const pa_sample_spec sampleFormat{PA_SAMPLE_S16NE, static_cast<uint32_t>(rate), 2};
        stream = pa_stream_new(context, "soundtrack", &sampleFormat, nullptr);
        ok = stream != nullptr;
    }
    if (ok) {
        pa_stream_set_state_callback(stream, signalLoopForStream, this);
        pa_stream_set_write_callback(stream, writeRequested, this);
        pa_stream_set_underflow_callback(stream, ranDry, this);
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(bufferFrames * 4);
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(-1);
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                          PA_STREAM_ADJUST_LATENCY);
        ok = pa_stream_connect_playback(stream, nullptr, &attr, flags, nullptr, nullptr) == 0 &&
             waitFor([&] { return pa_stream_get_state(stream) == PA_STREAM_READY; },
                     [&] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)); });
    }
    if (deadline)
        api->time_free(deadline);
    opened = ok;
    unlock();
    return ok;
}

double PulseSoundOutput::latencyOfWhatIsWritten() const
{
    pa_usec_t usec = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream, &usec, &negative) != 0)
        return static_cast<double>(bufferFrames) / rate;
    // Negative: the server has played past what we wrote (an underrun); what
    // is written now goes out at once.
    return negative ? 0.0 : static_cast<double>(usec) / PA_USEC_PER_SEC;
}

void PulseSoundOutput::write(size_t bytes)
{
    while (bytes >= 4) {
        size_t size = std::min(bytes, static_cast<size_t>(bufferFrames) * 4);
        void* buffer = nullptr;
        if (pa_stream_begin_write(stream, &buffer, &size) < 0 || !buffer || size < 4)
            return;
        const int frames = static_cast<int>(std::min(size, static_cast<size_t>(bufferFrames) * 4) / 4);
        const double latency = latencyOfWhatIsWritten() + static_cast<double>(frames) / rate;
        soundMix(static_cast<int16_t*>(buffer), frames, performanceCounter(), latency);
        if (pa_stream_write(stream, buffer, static_cast<size_t>(frames) * 4, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        bytes -= static_cast<size_t>(frames) * 4;
    }
}

} // namespace

std::unique_ptr<SoundOutput> openPulseOutput(int rate, int bufferFrames)
{
    auto output = std::make_unique<PulseSoundOutput>(rate, bufferFrames);
    if (!output->open())
        return nullptr;
    return output;
}

} // namespace platform
