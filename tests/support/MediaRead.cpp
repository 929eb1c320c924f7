// MediaRead.cpp -- demuxing, decoding and RGB conversion through FFmpeg.
#include "support/MediaRead.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

namespace testsupport {

// Opens a media file, sets up a decoder for its video and audio streams and feeds them the packets
// in file order. After a packet, drain collects the frames that are ready and take books them into
// the MediaStream they belong to. Once the packets run out the decoders are flushed, and only then
// are the durations set. A recorded error leaves the file not readable, even if other streams were
// decoded.
const MediaStream* MediaFile::first(const std::string& kind) const
{
    for (const MediaStream& s : streams)
        if (s.kind == kind)
            return &s;
    return nullptr;
}

namespace {

struct Decoding {
    AVCodecContext* codec = nullptr;
    MediaStream* out = nullptr;
    AVRational timeBase{};
    // Seconds, started the wrong way round so that the first frame replaces both. A stream without
    // frames keeps finish below begin, and its duration stays 0.
    double begin = 1e30, finish = -1e30;
};

// Keeps the picture's size and changes only its pixel format. The result is empty when no
// converter can be made, which compareRgb reports as the full difference of 255.
std::vector<unsigned char> toRgb(const AVFrame* f)
{
    std::vector<unsigned char> rgb(static_cast<size_t>(f->width) * f->height * 3);
    SwsContext* s = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width,
                                   f->height, AV_PIX_FMT_RGB24, SWS_BICUBIC | SWS_ACCURATE_RND |
                                   SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (!s)
        return {};
    uint8_t* planes[1] = {rgb.data()};
    // Rows are packed without padding, as compareRgb's plain indexing expects.
    int strides[1] = {f->width * 3};
    sws_scale(s, f->data, f->linesize, 0, f->height, planes, strides);
    sws_freeContext(s);
    return rgb;
}

void take(Decoding& d, const AVFrame* f, const std::vector<long>& wanted, bool keepSound)
{
    MediaStream& s = *d.out;
    const double tb = av_q2d(d.timeBase);
    // A frame without a timestamp counts as starting at 0.
    const int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : 0;
    double length = f->pkt_duration > 0 ? f->pkt_duration * tb : 0;
    if (s.kind == "video") {
        // frames is still the number of this picture here, counted from 0, so the test comes
        // before the increment. Pictures are kept in the order they are decoded, not in the order
        // of the wanted list.
        if (std::find(wanted.begin(), wanted.end(), s.frames) != wanted.end())
            s.pictures.push_back(toRgb(f));
        s.frames += 1;
        // Without a length of its own a picture lasts one frame period: 0.1 s at 10 fps.
        if (length == 0 && s.declaredFps > 0)
            length = 1.0 / s.declaredFps;
    } else {
        s.samples += f->nb_samples;
        length = static_cast<double>(f->nb_samples) / f->sample_rate;
        // Other sample formats are counted in samples but leave sound empty.
        if (keepSound && f->format == AV_SAMPLE_FMT_S16) {
            const int16_t* in = reinterpret_cast<const int16_t*>(f->data[0]);
            s.sound.insert(s.sound.end(), in, in + f->nb_samples * f->ch_layout.nb_channels);
        } else if (keepSound && f->format == AV_SAMPLE_FMT_S16P) {
            // Planar sound has one plane per channel; the loops weave them into left, right, left,
            // right for stereo.
            for (int i = 0; i < f->nb_samples; ++i)
                for (int c = 0; c < f->ch_layout.nb_channels; ++c)
                    s.sound.push_back(reinterpret_cast<const int16_t*>(f->data[c])[i]);
        }
    }
    d.begin = std::min(d.begin, pts * tb);
    // The end counts the last frame's length too: 20 pictures at 10 fps start at 0 to 1.9 s, and
    // 1.9 + 0.1 gives 2.0 s.
    d.finish = std::max(d.finish, pts * tb + length);
}

void drain(Decoding& d, AVFrame* f, const std::vector<long>& wanted, bool keepSound)
{
    // One packet may yield no frame or several; the loop stops when the decoder wants more input
    // or has reached its end.
    while (avcodec_receive_frame(d.codec, f) == 0) {
        take(d, f, wanted, keepSound);
        av_frame_unref(f);
    }
}

} // namespace

MediaFile readMedia(const std::string& path, const std::vector<long>& pictures, bool keepSound)
{
    MediaFile file;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        file.error = "cannot open " + path;
        return file;
    }
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        file.error = "no stream information in " + path;
        return file;
    }
    file.format = format->iformat->name;
    // Sized once, before decoding: the Decoding entries hold pointers to these elements, which a
    // later resize could move.
    file.streams.resize(format->nb_streams);
    std::map<int, Decoding> decoders;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* st = format->streams[i];
        MediaStream& s = file.streams[i];
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        s.kind = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO   ? "video"
                 : st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO ? "audio"
                                                                  : "other";
        s.codec = codec ? codec->name : "";
        s.width = st->codecpar->width;
        s.height = st->codecpar->height;
        // The average rate may be unset (0); the stream's base rate then stands in.
        AVRational rate = st->avg_frame_rate.num ? st->avg_frame_rate : st->r_frame_rate;
        s.declaredFps = rate.den ? av_q2d(rate) : 0;
        if (st->duration != AV_NOPTS_VALUE)
            s.declaredDuration = st->duration * av_q2d(st->time_base);
        s.sampleRate = st->codecpar->sample_rate;
        s.channels = st->codecpar->ch_layout.nb_channels;
        if (!codec || s.kind == "other")
            continue;
        Decoding& d = decoders[static_cast<int>(i)];
        d.codec = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(d.codec, st->codecpar);
        // Lets the decoder correct timestamps when it drops an encoder's padding samples.
        d.codec->pkt_timebase = st->time_base;
        d.timeBase = st->time_base;
        d.out = &s;
        if (avcodec_open2(d.codec, codec, nullptr) < 0) {
            file.error = "cannot decode " + s.codec;
            decoders.erase(static_cast<int>(i));
        }
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    while (av_read_frame(format, packet) >= 0) {
        // Streams without a decoder entry have their packets passed over.
        auto it = decoders.find(packet->stream_index);
        if (it != decoders.end() && avcodec_send_packet(it->second.codec, packet) == 0)
            drain(it->second, frame, pictures, keepSound);
        av_packet_unref(packet);
    }
    for (auto& [index, d] : decoders) {
        // A null packet starts the flush: decoders hold frames back for reordering, and without
        // this the last ones would be missing from the counts.
        avcodec_send_packet(d.codec, nullptr);
        drain(d, frame, pictures, keepSound);
        if (d.finish > d.begin)
            d.out->duration = d.finish - d.begin;
        avcodec_free_context(&d.codec);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
    file.readable = file.error.empty();
    return file;
}

PictureDifference compareRgb(const std::vector<unsigned char>& rgb, const std::vector<unsigned char>& rgba)
{
    PictureDifference d;
    // Empty pictures or unequal pixel counts keep the defaults of 255, so a failed read cannot
    // pass as a match.
    if (rgb.empty() || rgb.size() / 3 != rgba.size() / 4)
        return d;
    d.largest = 0;
    double sum = 0;
    for (size_t p = 0; p < rgb.size() / 3; ++p)
        for (int c = 0; c < 3; ++c) {
            int diff = std::abs(rgb[3 * p + c] - rgba[4 * p + c]);
            d.largest = std::max(d.largest, diff);
            sum += diff;
        }
    // The mean is over channel values, not pixels: one pixel off by 30, 0 and 0 gives largest 30
    // and mean 10.
    d.mean = sum / rgb.size();
    return d;
}

} // namespace testsupport
