// MediaReader.cpp -- decoding a file's pictures and sound with FFmpeg.
#include "MediaReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/samplefmt.h>
}

#include <cstdio>
#include <memory>

namespace {

// The FFmpeg calls take the address of the pointer so they can clear it. Each of these closers
// passes its own parameter for that, and unique_ptr never calls them with null.
struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;

// Returns null if any step fails. The context is owned from the moment it is allocated, so an
// early return frees it.
CodecPtr openDecoder(const AVStream* stream)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    CodecPtr context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0)
        return nullptr;
    // A few threads: the machine is shared, and the files are short.
    context->thread_count = 4;
    // Tells the decoder the unit of the packets' time stamps.
    context->pkt_timebase = stream->time_base;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return nullptr;
    return context;
}

// The channels' mean of one decoded frame, appended as floats.
bool appendMono(const AVFrame* frame, std::vector<float>& sound)
{
    const int channels = frame->ch_layout.nb_channels;
    const int n = frame->nb_samples;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const bool planar = av_sample_fmt_is_planar(format);
    // Planar formats keep each channel in its own plane, packed ones interleave them in plane 0.
    // In stereo, sample 5 of channel 1 is index 5 of plane 1 when planar, and index 5 * 2 + 1 = 11
    // of plane 0 when packed. Integers are scaled to -1..1, so a 16-bit 16384 gives 0.5.
    auto sample = [&](int i, int c) -> float {
        const int plane = planar ? c : 0;
        const int index = planar ? i : i * channels + c;
        switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_S16:
            return reinterpret_cast<const int16_t*>(frame->extended_data[plane])[index] / 32768.0f;
        case AV_SAMPLE_FMT_S32:
            return reinterpret_cast<const int32_t*>(frame->extended_data[plane])[index] / 2147483648.0f;
        case AV_SAMPLE_FMT_FLT:
            return reinterpret_cast<const float*>(frame->extended_data[plane])[index];
        default:
            return 0.0f;
        }
    };
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    // Tested before the loop, so an unsupported format adds nothing to sound instead of a run of
    // zeros.
    if (packed != AV_SAMPLE_FMT_S16 && packed != AV_SAMPLE_FMT_S32 && packed != AV_SAMPLE_FMT_FLT)
        return false;
    for (int i = 0; i < n; ++i) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            sum += sample(i, c);
        sound.push_back(sum / channels);
    }
    return true;
}

// Turns a stamp into seconds: 45000 at a base of 1/90000 is 0.5. A frame without a stamp gets -1.
double seconds(int64_t stamp, AVRational base)
{
    return stamp == AV_NOPTS_VALUE ? -1.0 : stamp * av_q2d(base);
}

} // namespace

// Opens the file and its decoders, then feeds packets in file order and collects frames through
// drain. Results are appended to out, so the caller should pass an empty one. After a false return
// it may hold part of the content.
bool readMedia(const std::string& path, bool withSound, MediaContent& out, StampSpan span)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        std::printf("syncmeter: cannot open %s\n", path.c_str());
        return false;
    }
    // Ownership starts only here, because a failed avformat_open_input leaves nothing to close.
    FormatPtr format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) {
        std::printf("syncmeter: cannot read the streams of %s\n", path.c_str());
        return false;
    }
    const int videoIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // Without sound the index stays -1, which no packet's stream index matches, so audio packets
    // are passed over below.
    const int audioIndex = withSound ? av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) : -1;
    if (videoIndex < 0 || (withSound && audioIndex < 0)) {
        std::printf("syncmeter: %s has no %s\n", path.c_str(), videoIndex < 0 ? "pictures" : "sound");
        return false;
    }
    const AVStream* video = format->streams[videoIndex];
    const AVStream* audio = audioIndex >= 0 ? format->streams[audioIndex] : nullptr;
    CodecPtr videoDecoder = openDecoder(video);
    CodecPtr audioDecoder = audio ? openDecoder(audio) : nullptr;
    if (!videoDecoder || (audio && !audioDecoder)) {
        std::printf("syncmeter: no decoder for the streams of %s\n", path.c_str());
        return false;
    }
    if (audio)
        out.soundRate = audioDecoder->sample_rate;

    // One scaler serves all frames, so its conversion context is reused from picture to picture.
    GreyScaler scaler;
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    bool ok = true;
    // Takes every frame the decoder has ready.
    auto drain = [&](AVCodecContext* decoder, const AVStream* stream) {
        // A packet may complete no frame, one or several, so this goes on until the decoder has
        // nothing ready. Clearing ok stops both this loop and the packet loop.
        while (ok && avcodec_receive_frame(decoder, frame.get()) == 0) {
            const double t = seconds(frame->best_effort_timestamp, stream->time_base);
            // Frames outside the span are decoded and then dropped, since later frames may depend
            // on them.
            if (!span.holds(t)) {
                av_frame_unref(frame.get());
                continue;
            }
            if (stream == video) {
                GreyPicture picture;
                if (!scaler.scale(frame.get(), picture)) {
                    std::printf("syncmeter: cannot convert the pictures of %s\n", path.c_str());
                    ok = false;
                }
                // The two lists grow together, so a picture and its time share an index.
                out.pictures.push_back(std::move(picture));
                out.pictureTimes.push_back(t);
            } else {
                // Taken before the append, so it is the index of this frame's first sample. With
                // frames of 1024 samples the entries start at 0, 1024, 2048.
                const long long first = static_cast<long long>(out.sound.size());
                if (!appendMono(frame.get(), out.sound)) {
                    std::printf("syncmeter: the sound of %s is in a sample format not read here\n", path.c_str());
                    ok = false;
                }
                out.soundPackets.push_back({first, frame->nb_samples, t});
            }
            av_frame_unref(frame.get());
        }
    };
    // Ends at the end of the file or at a read error alike.
    while (ok && av_read_frame(format.get(), packet.get()) >= 0) {
        AVCodecContext* decoder = packet->stream_index == videoIndex ? videoDecoder.get()
                                : packet->stream_index == audioIndex ? audioDecoder.get()
                                                                     : nullptr;
        if (decoder) {
            const AVStream* stream = format->streams[packet->stream_index];
            // A packet the decoder refuses is skipped, and reading goes on.
            if (avcodec_send_packet(decoder, packet.get()) == 0)
                drain(decoder, stream);
        }
        // Each read hands over a new reference, so it is released for packets of unused streams
        // too.
        av_packet_unref(packet.get());
    }
    // The frames held back by the decoders.
    avcodec_send_packet(videoDecoder.get(), nullptr);
    // The null packet sent just before marks the end of the stream, which makes the decoder give
    // up the frames it was still holding for reordering.
    drain(videoDecoder.get(), video);
    if (audioDecoder) {
        avcodec_send_packet(audioDecoder.get(), nullptr);
        drain(audioDecoder.get(), audio);
    }
    // Checked only after the last drain, since a short file may deliver its first picture there.
    // An earlier failure already has its own message.
    if (ok && out.pictures.empty()) {
        std::printf("syncmeter: %s holds no pictures%s\n", path.c_str(),
                    span.from > -1e300 || span.to < 1e300 ? " in the stretch asked for" : "");
        ok = false;
    }
    return ok;
}
