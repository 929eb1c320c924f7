// VideoFile.cpp -- the show's video on libavformat, libavcodec and libswscale.
//
// Encoder settings that make the bytes depend on nothing but the input: a
// fixed number of threads and slices, and bit-exact muxing and scaling.
// Converting and compressing run on the writer's own thread (and the
// encoder's), so the next frame is drawn meanwhile.
#include "platform/media/VideoFile.h"

#include "platform/media/MediaOutput.h"
#include "platform/media/SerialWorker.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace platform {

struct VideoFile::Scratch {
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    SwsContext* convert = nullptr; // BGR0 to the video encoder's format
    std::vector<int16_t> pending;  // stereo samples waiting for a whole encoder frame
    ~Scratch()
    {
        av_frame_free(&picture);
        av_frame_free(&sound);
        sws_freeContext(convert);
    }
};

VideoFile::VideoFile() = default;
VideoFile::~VideoFile() = default;

namespace {

// The name's last four characters in lower case.
std::string ending(const std::string& fileName)
{
    if (fileName.size() < 5 || fileName[fileName.size() - 5] == '/')
        return "";
    std::string end = fileName.substr(fileName.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return std::tolower(c); });
    return end;
}

} // namespace

bool VideoFile::knownName(const std::string& fileName)
{
    const std::string end = ending(fileName);
    return end == ".mp4" || end == ".mkv";
}

const char* VideoFile::knownEndings()
{
    return ".mp4 or .mkv";
}

bool VideoFile::isLossless(const std::string& fileName)
{
    return ending(fileName) == ".mkv";
}

bool VideoFile::failed()
{
    if (worker)
        worker->drain();
    worker.reset();
    if (reason.empty())
        reason = file && !file->error().empty() ? file->error() : "out of memory";
    if (file)
        file->abandon();
    file.reset();
    video = sound = nullptr;
    scratch.reset();
    return false;
}

bool VideoFile::open(const std::string& fileName, int fps, int w, int h, int sampleRate)
{
    reason.clear();
    frames = samples = picturesSent = 0;
    width = w;
    height = h;
    if (fps <= 0 || w <= 0 || h <= 0 || w % 2 || h % 2) {
        reason = "no frame rate, or a size that is not even";
        return false;
    }
    if (!knownName(fileName)) {
        reason = "a video's name ends in " + std::string(knownEndings());
        return false;
    }
    const bool lossless = isLossless(fileName);
    file = std::make_unique<media::Output>();
    if (!file->create(fileName, lossless ? "matroska" : "mp4"))
        return failed();

    const AVPixelFormat format = lossless ? AV_PIX_FMT_0RGB32 : AV_PIX_FMT_YUV420P;
    AVDictionary* options = nullptr;
    // H.264 costs about twice the drawing of a frame: eight frame threads
    // keep it ahead of the show (with four, the encoder's thread was busy
    // 10 ms a frame and held the drawing up on a loaded machine). A fixed
    // count, not one taken from the machine: x264's output depends on it,
    // and the same arguments give the same bytes anywhere. FFV1 codes its
    // four slices on four threads.
    av_dict_set(&options, "threads", lossless ? "4" : "8", 0);
    if (lossless) {
        av_dict_set(&options, "level", "3", 0);
        av_dict_set(&options, "slices", "4", 0);
        av_dict_set(&options, "slicecrc", "1", 0);
    } else {
        av_dict_set(&options, "crf", "18", 0);
    }
    video = file->addStream(
        avcodec_find_encoder_by_name(lossless ? "ffv1" : "libx264"),
        [&](AVCodecContext& c) {
            c.width = w;
            c.height = h;
            c.pix_fmt = format;
            c.time_base = AVRational{1, fps};
            c.framerate = AVRational{fps, 1};
            c.gop_size = lossless ? fps : 10 * fps; // a key frame to seek to every so often
            if (!lossless) {
                // Standard-definition colours, as the converter makes them.
                c.colorspace = AVCOL_SPC_SMPTE170M;
                c.color_range = AVCOL_RANGE_MPEG;
            }
        },
        &options);
    av_dict_free(&options);
    if (!video)
        return failed();

    if (sampleRate > 0) {
        sound = file->addStream(
            avcodec_find_encoder_by_name(lossless ? "flac" : "aac"),
            [&](AVCodecContext& c) {
                c.sample_fmt = lossless ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
                c.sample_rate = sampleRate;
                c.ch_layout = AV_CHANNEL_LAYOUT_STEREO;
                c.time_base = AVRational{1, sampleRate};
                if (!lossless)
                    c.bit_rate = 192000;
            },
            nullptr);
        if (!sound)
            return failed();
    }

    AVDictionary* muxer = nullptr;
    if (!lossless)
        av_dict_set(&muxer, "movflags", "+faststart", 0); // the index first: plays while it downloads
    bool started = file->start(&muxer);
    av_dict_free(&muxer);
    if (!started)
        return failed();

    scratch = std::make_unique<Scratch>();
    AVFrame* p = scratch->picture = av_frame_alloc();
    if (!p)
        return failed();
    p->format = format;
    p->width = w;
    p->height = h;
    if (av_frame_get_buffer(p, 0) < 0)
        return failed();
    if (!lossless) {
        scratch->convert = sws_getContext(w, h, AV_PIX_FMT_BGR0, w, h, format,
                                          SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP | SWS_BITEXACT,
                                          nullptr, nullptr, nullptr);
        if (!scratch->convert)
            return failed();
    }
    if (sound) {
        AVFrame* s = scratch->sound = av_frame_alloc();
        if (!s)
            return failed();
        s->format = sound->codec->sample_fmt;
        s->sample_rate = sampleRate;
        s->nb_samples = sound->codec->frame_size > 0 ? sound->codec->frame_size : 4096;
        if (av_channel_layout_copy(&s->ch_layout, &sound->codec->ch_layout) < 0 ||
            av_frame_get_buffer(s, 0) < 0)
            return failed();
    }
    // Two frames in hand at most: one being compressed, one waiting.
    worker = std::make_unique<SerialWorker>(2);
    return true;
}

bool VideoFile::writeFrame(const unsigned char* pixels)
{
    if (!video || !pixels)
        return false;
    if (worker->failed())
        return failed();
    auto copy = std::make_shared<std::vector<unsigned char>>(pixels, pixels + static_cast<size_t>(width) * height * 4);
    worker->post([this, copy] { return encodeFrame(copy->data()); });
    ++frames;
    return true;
}

bool VideoFile::encodeFrame(const unsigned char* pixels)
{
    AVFrame* f = scratch->picture;
    if (av_frame_make_writable(f) < 0)
        return false;
    media::fillUpright(f, scratch->convert, pixels, width, height);
    f->pts = picturesSent++;
    return file->send(*video, f);
}

bool VideoFile::sendSound(int count)
{
    AVFrame* f = scratch->sound;
    if (av_frame_make_writable(f) < 0)
        return false;
    const int16_t* in = scratch->pending.data();
    if (f->format == AV_SAMPLE_FMT_S16) {
        std::memcpy(f->data[0], in, static_cast<size_t>(count) * 4);
    } else {
        auto* left = reinterpret_cast<float*>(f->data[0]);
        auto* right = reinterpret_cast<float*>(f->data[1]);
        for (int i = 0; i < count; ++i) {
            left[i] = in[2 * i] / 32768.0f;
            right[i] = in[2 * i + 1] / 32768.0f;
        }
    }
    const int whole = f->nb_samples;
    f->nb_samples = count;
    f->pts = sound->samplesSent;
    bool ok = file->send(*sound, f);
    f->nb_samples = whole;
    sound->samplesSent += count;
    scratch->pending.erase(scratch->pending.begin(), scratch->pending.begin() + 2 * count);
    return ok;
}

bool VideoFile::writeSound(const int16_t* in, int count)
{
    if (!sound || count < 0)
        return false;
    if (worker->failed())
        return failed();
    auto copy = std::make_shared<std::vector<int16_t>>(in, in + 2 * static_cast<size_t>(count));
    worker->post([this, copy, count] { return encodeSound(copy->data(), count); });
    samples += count;
    return true;
}

bool VideoFile::encodeSound(const int16_t* in, int count)
{
    std::vector<int16_t>& pending = scratch->pending;
    pending.insert(pending.end(), in, in + 2 * static_cast<size_t>(count));
    const int whole = scratch->sound->nb_samples;
    while (pending.size() >= 2 * static_cast<size_t>(whole))
        if (!sendSound(whole))
            return false;
    return true;
}

void VideoFile::abandon()
{
    if (file)
        failed();
}

bool VideoFile::close()
{
    if (!file)
        return false;
    if (!worker->drain())
        return failed();
    worker.reset();
    if (sound && !scratch->pending.empty() && !sendSound(static_cast<int>(scratch->pending.size() / 2)))
        return failed();
    bool ok = file->finish();
    if (!ok)
        reason = file->error();
    file.reset();
    video = sound = nullptr;
    scratch.reset();
    return ok;
}

} // namespace platform
