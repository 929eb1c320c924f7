// AviWriter.cpp -- the capture file on libavformat's AVI muxer.
//
// Raw frames keep the read-back layout: BI_RGB, 32 bits, a positive height
// and the bottom row first, which is how AVI stores upright bitmaps. The
// compressors take pictures top row first, so their frames are turned over
// (and, for Ut Video, split into planes) on the way in.
#include "platform/media/AviWriter.h"

#include "platform/media/MediaOutput.h"
#include "platform/media/SerialWorker.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstring>
#include <vector>

namespace platform {

const char* const AviWriter::kCompressors[] = {"ffv1", "utvideo", "raw", "none", nullptr};

struct AviWriter::Scratch {
    AVFrame* frame = nullptr;   // the picture as the encoder takes it
    SwsContext* planes = nullptr; // BGR0 to the encoder's format, when it differs
    ~Scratch()
    {
        av_frame_free(&frame);
        sws_freeContext(planes);
    }
};

AviWriter::AviWriter() = default;

std::string AviWriter::temporaryName(const std::string& fileName)
{
    return media::Output::temporaryName(fileName);
}

AviWriter::~AviWriter()
{
    close();
}

bool AviWriter::open(const char* fileName, int fps, int w, int h)
{
    close();
    reason.clear();
    width = w;
    height = h;
    frameIndex = 0;

    AVPixelFormat format = AV_PIX_FMT_NONE;
    const char* codecName = nullptr;
    if (compressor == "ffv1") {
        codecName = "ffv1";
        format = AV_PIX_FMT_0RGB32; // B, G, R, unused: the read-back bytes as they are
    } else if (compressor == "utvideo") {
        codecName = "utvideo";
        format = AV_PIX_FMT_GBRP;
    } else if (compressor == "raw") {
        codecName = "rawvideo";
        format = AV_PIX_FMT_BGRA;
    } else if (compressor == "none") {
        reason = "no compressor chosen";
        return false;
    } else {
        // A name from the environment, quoted short whatever its length.
        const std::string shown =
            compressor.size() <= 40 ? compressor
                                    : compressor.substr(0, 40) + "... (" + std::to_string(compressor.size()) + " characters)";
        reason = "unknown compressor \"" + shown + "\" (ffv1, utvideo, raw or none)";
        return false;
    }
    if (fps <= 0 || w <= 0 || h <= 0) {
        reason = "no frame rate or size";
        return false;
    }

    file = std::make_unique<media::Output>();
    AVDictionary* options = nullptr;
    if (compressor == "ffv1") {
        // Version 3 codes slices on several threads and checks each slice.
        av_dict_set(&options, "level", "3", 0);
        av_dict_set(&options, "slices", "4", 0);
        av_dict_set(&options, "slicecrc", "1", 0);
        av_dict_set(&options, "threads", "4", 0);
    }
    if (file->create(fileName, "avi")) {
        encoder = file->addStream(
            avcodec_find_encoder_by_name(codecName),
            [&](AVCodecContext& c) {
                c.width = w;
                c.height = h;
                c.pix_fmt = format;
                c.time_base = AVRational{1, fps};
                c.framerate = AVRational{fps, 1};
                c.gop_size = 1; // every frame a key frame
            },
            &options);
    }
    av_dict_free(&options);
    AVDictionary* muxer = nullptr;
    if (compressor == "raw")
        av_dict_set(&muxer, "flipped_raw_rgb", "1", 0);
    bool ok = encoder && file->start(&muxer);
    av_dict_free(&muxer);
    if (ok) {
        scratch = std::make_unique<Scratch>();
        scratch->frame = av_frame_alloc();
        ok = scratch->frame != nullptr;
        if (ok && compressor != "raw") {
            scratch->frame->format = format;
            scratch->frame->width = w;
            scratch->frame->height = h;
            ok = av_frame_get_buffer(scratch->frame, 0) == 0;
        }
        if (ok && format == AV_PIX_FMT_GBRP) {
            scratch->planes = sws_getContext(w, h, AV_PIX_FMT_BGR0, w, h, format,
                                             SWS_POINT | SWS_BITEXACT, nullptr, nullptr, nullptr);
            ok = scratch->planes != nullptr;
        }
        if (!ok)
            reason = "out of memory";
    }
    if (!ok) {
        if (reason.empty())
            reason = file->error();
        file.reset();
        encoder = nullptr;
        scratch.reset();
        return false;
    }
    // Two frames in hand at most: one being compressed, one waiting.
    worker = std::make_unique<SerialWorker>(2);
    return true;
}

bool AviWriter::writeRaw(const unsigned char* pixels, int index)
{
    AVFrame* f = scratch->frame;
    av_frame_unref(f);
    f->format = AV_PIX_FMT_BGRA;
    f->width = width;
    f->height = height;
    // The rows as read back, bottom first: the file's bitmaps are stored so.
    f->data[0] = const_cast<unsigned char*>(pixels);
    f->linesize[0] = width * 4;
    f->pts = index;
    bool ok = file->send(*encoder, f);
    f->data[0] = nullptr;
    return ok;
}

bool AviWriter::writeFlipped(const unsigned char* pixels, int index)
{
    AVFrame* f = scratch->frame;
    if (av_frame_make_writable(f) < 0)
        return false;
    media::fillUpright(f, scratch->planes, pixels, width, height);
    f->pts = index;
    return file->send(*encoder, f);
}

bool AviWriter::writeFrame(const unsigned char* pixels)
{
    if (!encoder || !pixels)
        return false;
    if (worker->failed()) {
        worker->drain();
        reason = file->error().empty() ? "cannot write a frame" : file->error();
        // A file that failed once is given up: what the name held before
        // stays.
        abandon();
        return false;
    }
    auto copy = std::make_shared<std::vector<unsigned char>>(pixels, pixels + static_cast<size_t>(width) * height * 4);
    const int index = frameIndex;
    const bool raw = compressor == "raw";
    worker->post([this, copy, index, raw] {
        return raw ? writeRaw(copy->data(), index) : writeFlipped(copy->data(), index);
    });
    frameIndex += 1;
    return true;
}

void AviWriter::abandon()
{
    if (worker)
        worker->drain();
    worker.reset();
    if (file)
        file->abandon();
    file.reset();
    encoder = nullptr;
    scratch.reset();
}

bool AviWriter::close()
{
    if (!file)
        return true; // nothing open: nothing to finish
    if (worker && !worker->drain()) {
        if (reason.empty())
            reason = file->error().empty() ? "cannot write a frame" : file->error();
        abandon();
        return false;
    }
    worker.reset();
    const bool ok = file->finish();
    if (!ok && reason.empty())
        reason = file->error();
    file.reset();
    encoder = nullptr;
    scratch.reset();
    return ok;
}

} // namespace platform
