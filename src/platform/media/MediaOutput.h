// MediaOutput.h -- one media file being written with FFmpeg's libraries: a
// container and the encoders that feed it. Shared by the capture file
// (AviWriter) and the video export (VideoFile); only platform/*.cpp include it.
//
// Everything is reported, never thrown: a failing call leaves a one-line
// reason in `error` and the caller stops writing.
//
// The file is written under a temporary name in the same folder,
// ".NAME.part", locked for the time it is written (a second writer of the
// same name is refused), and renamed over NAME only once it is finished and
// reads back whole: a failed or abandoned file is removed and whatever NAME
// held before stays as it was.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <memory>
#include <string>
#include <vector>

struct SwsContext;

namespace platform::media {

// Fills `frame` from a picture read back from GL (4 bytes a pixel, bottom
// row first), turned upright: through `convert` into the frame's own
// format, or copied row by row when there is no conversion.
void fillUpright(AVFrame* frame, SwsContext* convert, const unsigned char* pixels, int width,
                 int height);

// One stream of the file and the encoder that fills it.
struct Encoder {
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    int64_t samplesSent = 0; // audio: samples handed to the encoder so far
    int64_t packetsWritten = 0; // packets of this stream in the file
};

class Output {
public:
    Output() = default;
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // The container, by format name ("avi", "mp4", "matroska"), for the
    // file path `fileName` (a path, never a protocol URL). Takes the
    // temporary file and its lock; false when another writer holds it, or
    // the folder cannot be written. Bit-exact muxing: the same packets make
    // the same bytes (no random identifiers, no dates, no version strings).
    bool create(const std::string& fileName, const char* formatName);
    // An encoder for a new stream. `setUp` fills the codec context (size,
    // formats, time base) before it is opened with `options`.
    template <class SetUp>
    Encoder* addStream(const AVCodec* codec, SetUp setUp, AVDictionary** options);
    // Opens the file and writes the header; `muxerOptions` go to the muxer.
    bool start(AVDictionary** muxerOptions);
    // Hands one frame to an encoder (null drains it) and writes every packet
    // that comes out, interleaved with the other streams.
    bool send(Encoder& encoder, const AVFrame* frame);
    // Drains every encoder, writes the trailer (the index), closes the file,
    // reads it back (every packet of every stream must be there) and puts it
    // in place under its name. The Output can be thrown away afterwards.
    // False on any failure, a file without a single packet of its first
    // stream included; the temporary file is then removed.
    bool finish();
    // Closes what is open without a trailer and removes the temporary file
    // (after a failure, or a file that is not wanted).
    void abandon();

    // The temporary name the file is written under until it is finished.
    static std::string temporaryName(const std::string& fileName);

    bool started() const { return headerWritten; }
    const std::string& error() const { return reason; }
    AVFormatContext* format() { return context; }

private:
    Encoder* openStream(const AVCodec* codec, AVCodecContext* setUp, AVDictionary** options);
    bool fail(const std::string& what, int code = 0);
    bool lockTemporary();
    bool readsBackWhole();
    void removeTemporary();

    AVFormatContext* context = nullptr;
    std::vector<std::unique_ptr<Encoder>> encoders;
    AVPacket* packet = nullptr;
    bool headerWritten = false;
    bool fileOpen = false;
    std::string reason;
    std::string finalName, partName; // the file's name, and its temporary one
    int partLock = -1;               // descriptor holding the temporary file's lock
};

template <class SetUp>
Encoder* Output::addStream(const AVCodec* codec, SetUp setUp, AVDictionary** options)
{
    if (!context || !codec)
        return fail(codec ? "no container" : "the encoder is not in this FFmpeg"), nullptr;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c)
        return fail("out of memory"), nullptr;
    setUp(*c);
    return openStream(codec, c, options);
}

// FFmpeg's text for an error code.
std::string errorText(int code);

} // namespace platform::media
