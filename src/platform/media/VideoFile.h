// VideoFile.h -- a video of the show with its soundtrack, for playing anywhere,
// written with FFmpeg's libraries.
//
//   name ending in .mp4  MP4: H.264 (libx264, yuv420p, CRF 18) and AAC
//   name ending in .mkv  Matroska: FFV1 (lossless RGB) and FLAC
// Any other name is refused. The name is a file path, never a protocol URL;
// the file appears under it only once it is finished (platform/media/MediaOutput.h).
//
// Pictures come in as glReadPixels delivers them with GL_BGRA (bottom row
// first); sound as interleaved stereo 16-bit samples. Frame n starts at
// n / fps seconds and sample s at s / sampleRate, both from 0, so what is
// handed in together plays together. The same input makes the same bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

namespace media {
class Output;
struct Encoder;
}

class SerialWorker;

class VideoFile {
public:
    VideoFile();
    ~VideoFile(); // abandons a file that was not closed
    VideoFile(const VideoFile&) = delete;
    VideoFile& operator=(const VideoFile&) = delete;

    // True when `fileName` ends in a name the writer knows (the case of
    // the letters does not count).
    static bool knownName(const std::string& fileName);
    // The endings it knows, for a message: ".mp4 or .mkv".
    static const char* knownEndings();
    // True when `fileName` gives the lossless Matroska kind.
    static bool isLossless(const std::string& fileName);

    // Creates the file: a video stream at `fps`, and a stereo sound stream at
    // `sampleRate` unless it is 0. False with the reason in error().
    bool open(const std::string& fileName, int fps, int width, int height, int sampleRate);
    // One picture, the next frame. Copied: compressing and writing go on
    // on a thread of their own while the caller draws the next frame.
    bool writeFrame(const unsigned char* pixels);
    // `count` stereo samples (2 x count values), following the last ones.
    bool writeSound(const int16_t* samples, int count);
    // Writing failures show on the next write or at close.
    // Encodes what is held back, writes the index, closes the file and puts
    // it in place under its name; false (the file removed, what the name
    // held before kept) when any of it failed.
    bool close();
    // Gives the file up: nothing appears under its name.
    void abandon();

    const std::string& error() const { return reason; }
    int64_t framesWritten() const { return frames; }
    int64_t samplesWritten() const { return samples; }

private:
    // On the worker thread.
    bool encodeFrame(const unsigned char* pixels);
    bool encodeSound(const int16_t* samples, int count);
    bool sendSound(int count);
    bool failed();

    std::unique_ptr<media::Output> file;
    media::Encoder* video = nullptr;
    media::Encoder* sound = nullptr;
    struct Scratch;
    std::unique_ptr<Scratch> scratch;
    int width = 0, height = 0;
    int64_t frames = 0, samples = 0; // handed in
    int64_t picturesSent = 0;        // handed to the encoder (worker thread)
    std::string reason;
    std::unique_ptr<SerialWorker> worker; // last: it ends (running what is queued) first
};

} // namespace platform
