// MediaOutput.h -- one media file being written with FFmpeg's libraries: a
// container and the encoders that feed it. Shared by the capture file
// (AviWriter) and the video export (VideoFile); only platform/*.cpp include it.
//
// Everything is reported, never thrown: a failing call leaves a one-line
// reason in `error` and the caller stops writing.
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
};

class Output {
public:
    Output() = default;
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // The container, by format name ("avi", "mp4", "matroska"). The file
    // itself is created by start(). Bit-exact muxing: the same packets make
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
    // Drains every encoder, writes the trailer (the index) and closes the
    // file. The Output can be thrown away afterwards. False on any failure;
    // the file is closed either way.
    bool finish();
    // Closes what is open without a trailer (after a failure).
    void abandon();

    bool started() const { return headerWritten; }
    const std::string& error() const { return reason; }
    AVFormatContext* format() { return context; }

private:
    Encoder* openStream(const AVCodec* codec, AVCodecContext* setUp, AVDictionary** options);
    bool fail(const std::string& what, int code = 0);

    AVFormatContext* context = nullptr;
    std::vector<std::unique_ptr<Encoder>> encoders;
    AVPacket* packet = nullptr;
    bool headerWritten = false;
    bool fileOpen = false;
    std::string reason;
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
