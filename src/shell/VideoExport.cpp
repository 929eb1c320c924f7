// VideoExport.cpp -- the offline video: a driven show clock, one picture read
// back per frame, the soundtrack decoded alongside, and a progress bar.
#include "shell/VideoExport.h"

#include "platform/sdl/Display.h"
#include "platform/sdl/SoundStream.h"
#include "platform/media/VideoFile.h"
#include "registry/DemoResources.h"
#include "resources/KeyValueFile.h"
#include "shell/FrameTimes.h"
#include "shell/FrameTool.h"
#include "shell/ShellState.h"
#include "shell/StopSignals.h"
#include "timeline/Demo.h"
#include "timeline/Mp3Format.h"
#include "scenes/Scene.h"
#include "timeline/ShowClock.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kSampleRate = 44100; // the soundtrack's rate, samples per second
// The largest soundtrack read, as the show's own (timeline/MusicStream.cpp).
constexpr long long kLargestSoundtrack = 256LL * 1024 * 1024; // bytes

// The soundtrack as "demo.cfg" names it, decoded on demand from a given
// timeline time on. Without one the video is silent, and says why.
class Soundtrack {
public:
    ~Soundtrack() { platform::soundStreamClose(stream); }

    bool open(DemoResources& resources, double fromSeconds, std::string& why)
    {
        unsigned char* settings = resources.loadRaw("demo.cfg");
        char* name = settings ? KeyValueFile::getString(reinterpret_cast<const char*>(settings), "mp3")
                              : nullptr;
        std::string file = name ? name : "";
        delete[] name;
        delete[] settings;
        if (file.empty())
            return why = "\"demo.cfg\" names no soundtrack", false;
        if (!readWhole(file, why))
            return false;
        stream = platform::soundStreamOpen(bytes.data(),
                                           platform::kSoundLoadMemory | platform::kSoundMpegAccurate,
                                           bytes.size());
        if (!stream) {
            const int rate = mp3SampleRate(bytes.data(), bytes.size());
            if (rate > 0 && rate != kSampleRate)
                why = file + " is an MP3 at " + std::to_string(rate) + " Hz, only " + std::to_string(kSampleRate) +
                      " Hz plays";
            else
                why = file + " is not a playable MP3";
            return false;
        }
        // To the millisecond below, then to the sample by decoding the rest.
        const long long target = std::llround(fromSeconds * kSampleRate);
        platform::soundStreamSetTime(stream, static_cast<int>(std::floor(fromSeconds * 1000.0)));
        std::vector<int16_t> skipped;
        for (long long left = target - platform::soundStreamGetSamples(stream); left > 0;) {
            skipped.resize(2 * static_cast<size_t>(std::min(left, 4096LL)));
            int got = platform::soundStreamRead(stream, skipped.data(), static_cast<int>(skipped.size() / 2));
            if (got <= 0)
                break;
            left -= got;
        }
        soundFile = file;
        return true;
    }

    // Seconds of music in the file.
    double seconds() const { return platform::soundStreamGetLengthMs(stream) * 0.001; }
    const std::string& fileName() const { return soundFile; }

    // The next `count` stereo samples; silence past the end of the music.
    const std::vector<int16_t>& next(int count)
    {
        samples.assign(2 * static_cast<size_t>(count), 0);
        int got = 0;
        while (got < count) {
            int n = platform::soundStreamRead(stream, samples.data() + 2 * got, count - got);
            if (n <= 0)
                break;
            got += n;
        }
        return samples;
    }

private:
    // A regular file of at most the show's largest size, read without
    // waiting on a pipe or a device that never ends.
    bool readWhole(const std::string& file, std::string& why)
    {
        int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return why = "cannot read " + file + ": " + std::strerror(errno), false;
        struct stat info;
        bool ok = fstat(fd, &info) == 0;
        if (!ok || !S_ISREG(info.st_mode))
            why = file + (ok && S_ISDIR(info.st_mode) ? " is a folder" : " is not a regular file");
        else if (info.st_size <= 0)
            why = file + " is empty";
        else if (info.st_size > kLargestSoundtrack)
            why = file + " is larger than the " + std::to_string(kLargestSoundtrack >> 20) + " MB a soundtrack may have";
        ok = why.empty();
        if (ok) {
            bytes.resize(static_cast<size_t>(info.st_size));
            size_t got = 0;
            for (ssize_t n; got < bytes.size() && (n = ::read(fd, bytes.data() + got, bytes.size() - got)) != 0;) {
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    break;
                got += static_cast<size_t>(n);
            }
            ok = got == bytes.size();
            if (!ok)
                why = "cannot read " + file + " whole";
        }
        ::close(fd);
        if (!ok)
            bytes.clear();
        return ok;
    }

    std::string soundFile;            // the file "demo.cfg" names
    std::vector<unsigned char> bytes; // the MP3; the stream decodes from it
    platform::SoundStream* stream = nullptr;
    std::vector<int16_t> samples;
};

std::string clockText(double seconds)
{
    long s = std::lround(std::max(0.0, seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

std::string progressLine(long done, long total, double seconds, int fps)
{
    const int kWidth = 20;
    const double part = total > 0 ? static_cast<double>(done) / total : 1.0;
    std::string bar(kWidth, '.');
    std::fill(bar.begin(), bar.begin() + static_cast<int>(part * kWidth), '#');
    const double rate = seconds > 0 ? done / seconds : 0.0;
    char text[160];
    std::snprintf(text, sizeof text, "[%s] %3d%%  %ld/%ld frames  %.1f fps  %.2fx real time  %s left",
                  bar.c_str(), static_cast<int>(part * 100), done, total, rate, rate / fps,
                  rate > 0 ? clockText((total - done) / rate).c_str() : "?");
    return text;
}

// On a terminal the bar is redrawn in place a few times a second; into a
// file or a pipe it is written as a line at every tenth of the way.
class ProgressBar {
public:
    ProgressBar(long total, int fps) : total(total), fps(fps), terminal(isatty(2)) {}

    void show(long done, double seconds)
    {
        if (terminal) {
            if (done < total && seconds - lastShown < 0.25)
                return;
            lastShown = seconds;
            std::fprintf(stderr, "\r%s", progressLine(done, total, seconds, fps).c_str());
            std::fflush(stderr);
            lineOpen = true;
            return;
        }
        const int tenth = total > 0 ? static_cast<int>(done * 10 / total) : 10;
        if (tenth == lastTenth)
            return;
        lastTenth = tenth;
        std::printf("quorvex-frames: %s\n", progressLine(done, total, seconds, fps).c_str());
    }

    // Ends the bar's line, wherever it stopped.
    void end()
    {
        if (lineOpen)
            std::fprintf(stderr, "\n");
        lineOpen = false;
    }

private:
    long total;
    int fps;
    bool terminal;
    double lastShown = -1.0; // seconds of work at the last redraw
    int lastTenth = 0;
    bool lineOpen = false; // the bar is drawn and its line not ended
};

// Two picture targets taking turns: frame n + 1 is submitted into one
// (starting from a copy of frame n) while the driver's threads still draw
// frame n into the other, and frame n is read back only after that, once a
// fence says it is drawn. Reading a picture the driver is still drawing
// would wait for all that was submitted (a pixel buffer does not help
// there: the driver copies into it at once); read after its fence, it is
// only copied. Where the second target cannot be had, each frame is read
// straight back, waiting for it.
class ReadBack {
public:
    ReadBack() : alternating(platform::createSecondPicture()), size(platform::pictureSize())
    {
        for (auto& memory : pixels)
            memory.resize(static_cast<size_t>(size.width) * size.height * 4);
    }
    ~ReadBack() { finish(); }

    // Frame n goes into its picture target, which starts as frame n - 1
    // left the other (scenes may draw over the picture before); frame 0
    // into the first, as it was before the export.
    void drawInto(long n)
    {
        if (!alternating)
            return;
        platform::usePicture(static_cast<int>(n % 2));
        if (n > 0)
            platform::copyPicture(static_cast<int>((n + 1) % 2), static_cast<int>(n % 2));
    }

    // Frame n is fully submitted.
    void submitted(long n)
    {
        const int k = static_cast<int>(n % 2);
        if (alternating) {
            fences[k] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
            glFlush();
        } else {
            read(k);
        }
        lastSubmitted = n;
    }

    // The last frame submitted and not yet taken, or -1.
    long waitingFrame() const { return lastSubmitted > lastTaken ? lastSubmitted : -1; }

    // The picture of frame n, submitted and not yet taken (bottom row
    // first, BGRA), once the driver has drawn it. Leaves frame n's target
    // bound: frame n + 2 is drawn into it next. Null when a stop came while
    // the driver had not drawn it.
    const unsigned char* take(long n)
    {
        const int k = static_cast<int>(n % 2);
        lastTaken = n;
        if (!alternating)
            return pixels[k].data();
        if (fences[k]) {
            // A stop while the driver is stalled: nothing to read.
            const bool drawn = platform::waitForDrawing(fences[k]);
            glDeleteSync(fences[k]);
            fences[k] = nullptr;
            if (!drawn)
                return nullptr;
        }
        platform::usePicture(k);
        read(k);
        return pixels[k].data();
    }

    // Back to the first picture target.
    void finish()
    {
        for (GLsync& f : fences)
            if (f) {
                glDeleteSync(f);
                f = nullptr;
            }
        if (alternating) {
            // The first target holds the last picture, as it would have.
            if (lastSubmitted % 2 == 1)
                platform::copyPicture(1, 0);
            platform::usePicture(0);
        }
        alternating = false;
    }

private:
    void read(int k)
    {
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, size.width, size.height, GL_BGRA, GL_UNSIGNED_BYTE, pixels[k].data());
    }

    bool alternating;
    platform::PictureSize size; // the picture's, for the whole export
    std::vector<unsigned char> pixels[2];
    GLsync fences[2] = {};
    long lastSubmitted = -1, lastTaken = -1;
};

long fileBytes(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

} // namespace

int exportVideo(ShellState& shell, Demo& demo, const FrameToolOptions& options)
{
    ShowClock& clock = *shell.clock;
    const int fps = options.fps;
    const double start = demo.scenes[demo.current]->start;
    const double end = options.until >= 0 ? std::min(options.until, demo.accumulated) : demo.accumulated;
    // The span in whole frames, to the nearest (half a frame rounds down):
    // the video lasts what was asked within half a frame, and a span under
    // half a frame has no frame at all.
    const long total = std::max(0L, static_cast<long>(std::ceil((end - start) * fps - 0.5 - 1e-6)));
    if (total == 0) {
        std::printf("quorvex-frames: no frames between %.3f s and %.3f s (a frame at %d fps lasts %.3f s)\n",
                    start, end, fps, 1.0 / fps);
        return 1;
    }

    Soundtrack music;
    std::string why;
    const bool withSound = music.open(*demo.resources, start, why);
    if (!withSound)
        std::printf("quorvex-frames: the video has no sound: %s\n", why.c_str());
    else if (music.seconds() < end - 1e-3)
        std::printf("quorvex-frames: the soundtrack %s lasts %.1f s, shorter than the video's end at "
                    "%.1f s; the rest is silent\n",
                    music.fileName().c_str(), music.seconds(), end);

    platform::VideoFile file;
    const platform::PictureSize picture = platform::pictureSize();
    if (!file.open(options.video, fps, picture.width, picture.height,
                   withSound ? kSampleRate : 0)) {
        // The reason names the file.
        std::printf("quorvex-frames: no video: %s\n", file.error().c_str());
        return 1;
    }

    ProgressBar progress(total, fps);
    FrameTimes times;
    int glErrors = 0;
    bool ok = true;
    long frames = 0;
    long long samples = 0;
    ReadBack reader;
    const double began = clock.wallSeconds();
    while (glGetError() != GL_NO_ERROR) {
    }
    // Frame n is handed to the encoder, with its sound, once frame n + 1 is
    // submitted (ReadBack).
    auto handOver = [&](long frame) {
        const unsigned char* picture = reader.take(frame);
        if (!picture)
            return; // stopped: the loop says so and finishes the file
        ok = file.writeFrame(picture);
        if (ok && withSound) {
            // The sound up to the start of the next frame.
            const long long upTo = (static_cast<long long>(frame) + 1) * kSampleRate / fps;
            const int count = static_cast<int>(upTo - samples);
            ok = file.writeSound(music.next(count).data(), count);
            samples = upTo;
        }
    };
    for (; frames < total && ok; ++frames) {
        if (stopSignal()) {
            progress.end();
            std::printf("quorvex-frames: stopped by signal %d at %.3f s\n", stopSignal(),
                        start + static_cast<double>(frames) / fps);
            break;
        }
        // Time from the frame number, so no error piles up over the show.
        clock.driveTo(static_cast<double>(frames) / fps);
        const double frameStart = clock.wallSeconds();
        const int scene = demo.current;
        reader.drawInto(frames);
        demo.prepareFrame();
        if (demo.render(static_cast<float>(clock.frameSeconds())) == 1) {
            break; // the show is over: this frame is past its end
        }
        reader.submitted(frames);
        for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError())
            if (glErrors++ < 10)
                std::printf("quorvex-frames: GL error 0x%04x at %.3f s\n", e,
                            start + static_cast<double>(frames) / fps);
        if (frames > 0)
            handOver(frames - 1);
        times.add(scene, start + static_cast<double>(frames) / fps, (clock.wallSeconds() - frameStart) * 1000.0);
        progress.show(frames, clock.wallSeconds() - began);
    }
    // The last frame read back is still in its buffer.
    if (ok && reader.waitingFrame() >= 0)
        handOver(reader.waitingFrame());
    reader.finish();
    if (ok)
        progress.show(frames, clock.wallSeconds() - began);
    progress.end();
    if (!ok)
        std::printf("quorvex-frames: writing %s failed: %s\n", options.video.c_str(), file.error().c_str());
    if (ok && !file.close()) {
        std::printf("quorvex-frames: cannot finish %s: %s\n", options.video.c_str(), file.error().c_str());
        ok = false;
    }
    if (!ok) {
        file.abandon();
        std::printf("quorvex-frames: no video written; %s is as it was before\n", options.video.c_str());
    }
    const double seconds = clock.wallSeconds() - began;
    if (ok) {
        const double shown = static_cast<double>(frames) / fps;
        std::printf("quorvex-frames: wrote %s: %ld frames at %d fps (%.3f s of show from %.3f s)%s, "
                    "%.1f MB, in %.1f s: %.1f frames per second, %.2fx real time\n",
                    options.video.c_str(), frames, fps, shown, start,
                    withSound ? " with its sound" : "", fileBytes(options.video) / 1e6, seconds,
                    seconds > 0 ? frames / seconds : 0.0, seconds > 0 ? shown / seconds : 0.0);
    }
    std::printf("%s", times.report().c_str());
    if (glErrors)
        std::printf("quorvex-frames: %d GL errors\n", glErrors);
    std::fflush(stdout);
    if (stopSignal())
        return stopStatus();
    const bool damaged = !demo.resources->unreadableMembers().empty();
    return ok && !glErrors && !damaged ? 0 : 1;
}
