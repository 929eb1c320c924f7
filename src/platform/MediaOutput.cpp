// MediaOutput.cpp -- container and encoders on libavformat and libavcodec.
#include "platform/MediaOutput.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstring>

namespace platform::media {

// Turns frames into one container file. create() allocates the context and the packet,
// openStream() opens an encoder and registers its stream, start() writes the header, send()
// carries frames through an encoder into the file, and finish() drains, writes the trailer and
// releases everything. Streams have to be added before start(), because the header describes them.
std::string errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

Output::~Output()
{
    abandon();
}

bool Output::fail(const std::string& what, int code)
{
    // The first failure is kept, since later ones are often its consequences; code 0 adds no
    // FFmpeg text.
    if (reason.empty())
        reason = code ? what + ": " + errorText(code) : what;
    return false;
}

bool Output::create(const std::string& fileName, const char* formatName)
{
    // The libraries' own chatter (encoder statistics) stays quiet; their
    // errors still reach standard error.
    av_log_set_level(AV_LOG_ERROR);
    int rc = avformat_alloc_output_context2(&context, nullptr, formatName, fileName.c_str());
    if (rc < 0 || !context)
        return fail("cannot make a " + std::string(formatName) + " file", rc);
    context->flags |= AVFMT_FLAG_BITEXACT;
    packet = av_packet_alloc();
    return packet ? true : fail("out of memory");
}

Encoder* Output::openStream(const AVCodec* codec, AVCodecContext* c, AVDictionary** options)
{
    auto encoder = std::make_unique<Encoder>();
    encoder->codec = c;
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    // Has to be set before avcodec_open2: such containers keep the codec headers in the file
    // header instead of in the packets.
    if (context->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(c, codec, options);
    if (rc < 0) {
        // Until push_back below, abandon() cannot reach this encoder, so each failing exit frees c
        // itself.
        avcodec_free_context(&c);
        return fail("cannot start the " + std::string(codec->name) + " encoder", rc), nullptr;
    }
    encoder->stream = avformat_new_stream(context, nullptr);
    if (!encoder->stream) {
        avcodec_free_context(&c);
        return fail("out of memory"), nullptr;
    }
    encoder->stream->time_base = c->time_base;
    rc = avcodec_parameters_from_context(encoder->stream->codecpar, c);
    if (rc < 0) {
        avcodec_free_context(&c);
        return fail("cannot describe the stream", rc), nullptr;
    }
    if (c->codec_type == AVMEDIA_TYPE_VIDEO)
        encoder->stream->avg_frame_rate = av_inv_q(c->time_base);
    encoders.push_back(std::move(encoder));
    return encoders.back().get();
}

bool Output::start(AVDictionary** muxerOptions)
{
    if (!context)
        return fail("no container");
    if (!(context->oformat->flags & AVFMT_NOFILE)) {
        int rc = avio_open(&context->pb, context->url, AVIO_FLAG_WRITE);
        if (rc < 0)
            return fail(std::string("cannot write ") + context->url, rc);
        fileOpen = true;
    }
    int rc = avformat_write_header(context, muxerOptions);
    if (rc < 0)
        return fail("cannot write the file's header", rc);
    headerWritten = true;
    return true;
}

bool Output::send(Encoder& encoder, const AVFrame* frame)
{
    if (!headerWritten)
        return fail("the file was not started");
    int rc = avcodec_send_frame(encoder.codec, frame);
    // Draining an encoder a second time gives AVERROR_EOF, which is accepted for a null frame
    // only.
    if (rc < 0 && !(rc == AVERROR_EOF && !frame))
        return fail(std::string("the ") + encoder.codec->codec->name + " encoder refused a frame", rc);
    for (;;) {
        rc = avcodec_receive_packet(encoder.codec, packet);
        // EAGAIN means the encoder wants more input, EOF that it is drained; one frame may yield
        // no packet or several.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0)
            return fail(std::string("the ") + encoder.codec->codec->name + " encoder failed", rc);
        // Writing the header may change the stream's time base: from 1/25 in the encoder to
        // 1/12800 in the stream, timestamp 1 becomes 512.
        av_packet_rescale_ts(packet, encoder.codec->time_base, encoder.stream->time_base);
        packet->stream_index = encoder.stream->index;
        // Takes over the packet's data and leaves it blank, so one packet serves the whole loop.
        rc = av_interleaved_write_frame(context, packet);
        if (rc < 0)
            return fail("cannot write to the file", rc);
    }
}

bool Output::finish()
{
    bool ok = headerWritten;
    if (headerWritten) {
        // send() stands left of && so that each encoder is drained even after another has failed.
        for (auto& e : encoders)
            ok = send(*e, nullptr) && ok;
        int rc = av_write_trailer(context);
        if (rc < 0)
            ok = fail("cannot finish the file", rc);
        headerWritten = false;
    }
    if (fileOpen) {
        int rc = avio_closep(&context->pb);
        if (rc < 0)
            ok = fail("cannot close the file", rc);
        fileOpen = false;
    }
    // Frees the encoders and the context, so pointers from addStream() are invalid afterwards;
    // reason stays readable.
    abandon();
    return ok;
}

void Output::abandon()
{
    for (auto& e : encoders)
        avcodec_free_context(&e->codec);
    encoders.clear();
    if (context) {
        if (fileOpen)
            avio_closep(&context->pb);
        avformat_free_context(context);
        context = nullptr;
    }
    fileOpen = false;
    headerWritten = false;
    av_packet_free(&packet);
}

void fillUpright(AVFrame* frame, SwsContext* convert, const unsigned char* pixels, int width,
                 int height)
{
    const int row = width * 4;
    if (convert) {
        // From the top row down: a negative stride turns the picture over.
        const uint8_t* source[1] = {pixels + static_cast<size_t>(height - 1) * row};
        // With width 2 and height 3, row is 8: reading starts at byte 16, then 8, then 0.
        const int stride[1] = {-row};
        sws_scale(convert, source, stride, 0, height, frame->data, frame->linesize);
    } else {
        // linesize can exceed row because of padding, so the rows cannot go in one block.
        for (int y = 0; y < height; ++y)
            std::memcpy(frame->data[0] + static_cast<size_t>(y) * frame->linesize[0],
                        pixels + static_cast<size_t>(height - 1 - y) * row, row);
    }
}

} // namespace platform::media
