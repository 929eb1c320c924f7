// MediaOutput.cpp -- container and encoders on libavformat and libavcodec.
#include "platform/media/MediaOutput.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::media {

std::string errorText(int code)
{
    // Zeroed at the start, so the text is terminated whatever av_strerror writes.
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
    // The first failure is kept, since later ones during clean-up are usually its consequences.
    // The constant false lets callers write "return fail(...)"; a code of 0 means there is no
    // FFmpeg error text to add.
    if (reason.empty())
        reason = code ? what + ": " + errorText(code) : what;
    return false;
}

std::string Output::temporaryName(const std::string& fileName)
{
    // "out/clip.avi" becomes "out/.clip.avi.part". Staying in the same folder keeps the final
    // rename within one file system.
    const size_t slash = fileName.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : fileName.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    return folder + "." + base + ".part";
}

bool Output::lockTemporary()
{
    // Open, lock, then make sure the name still leads to the locked file: a
    // writer that finished (renamed it) or gave up (removed it) in between
    // leaves a file nobody must write into.
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Without waiting: a pipe under the name would hold the open until a
        // reader came (ENXIO instead), and is refused below.
        int fd = ::open(partName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
        if (fd < 0 && errno == ENXIO)
            return fail("cannot write " + partName + ": it is not a regular file");
        if (fd < 0)
            return fail("cannot write " + finalName + ": " + std::strerror(errno));
        // The file is emptied only after the lock is held; truncating at open would destroy the
        // data of a writer still at work.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Saved first because close may change errno.
            const int why = errno;
            ::close(fd);
            if (why == EWOULDBLOCK)
                return fail("another program is writing " + finalName + " (it holds " + partName + ")");
            return fail("cannot lock " + partName + ": " + std::strerror(why));
        }
        // Equal device and inode numbers show that the name still leads to the locked descriptor.
        // Otherwise the descriptor is closed, which drops its lock, and the next attempt starts
        // afresh.
        struct stat held, named;
        if (fstat(fd, &held) == 0 && stat(partName.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            if (!S_ISREG(held.st_mode) || ftruncate(fd, 0) != 0) {
                ::close(fd);
                return fail("cannot write " + partName + ": not a file that can be emptied");
            }
            // From here the open descriptor is the lock; it must stay open until finish or
            // removeTemporary closes it.
            partLock = fd;
            return true;
        }
        ::close(fd);
    }
    return fail("cannot take " + partName + ": other writers keep replacing it");
}

void Output::removeTemporary()
{
    // Without the lock the temporary file may belong to another writer, so a writer refused in
    // lockTemporary must not delete it.
    if (partLock < 0)
        return;
    // Still under the lock, so the name is still this writer's file.
    ::unlink(partName.c_str());
    ::close(partLock);
    partLock = -1;
}

bool Output::create(const std::string& fileName, const char* formatName)
{
    // The libraries' own chatter (encoder statistics) stays quiet; their
    // errors still reach standard error.
    av_log_set_level(AV_LOG_ERROR);
    finalName = fileName;
    partName = temporaryName(fileName);
    struct stat info;
    if (fileName.empty() || fileName.back() == '/')
        return fail("\"" + fileName + "\" is not a file name");
    // What the name holds is replaced only when it is a plain file that may
    // be written: a symbolic link is not followed (its target is not
    // touched) nor replaced, and a read-only file is kept.
    if (lstat(fileName.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode))
            return fail("cannot write " + fileName + ": it is a symbolic link (not followed, not replaced)");
        if (!S_ISREG(info.st_mode))
            return fail("cannot write " + fileName + ": " +
                        (S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file"));
        // Refused only when owner, group and others all lack write permission: 0444 & 0222 is 0,
        // while 0644 leaves 0200.
        if ((info.st_mode & 0222) == 0)
            return fail("cannot write " + fileName + ": it is read-only");
    }
    if (!lockTemporary())
        return false;
    // A path, never a protocol: "pipe:1.mkv" is a file of that name.
    const std::string url = "file:" + partName;
    int rc = avformat_alloc_output_context2(&context, nullptr, formatName, url.c_str());
    if (rc < 0 || !context)
        return fail("cannot make a " + std::string(formatName) + " file", rc);
    context->flags |= AVFMT_FLAG_BITEXACT;
    packet = av_packet_alloc();
    return packet ? true : fail("out of memory");
}

// Takes ownership of `c`: each failure path frees it, and on success it lives in `encoders` until
// abandon.
Encoder* Output::openStream(const AVCodec* codec, AVCodecContext* c, AVDictionary** options)
{
    auto encoder = std::make_unique<Encoder>();
    encoder->codec = c;
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    // Such containers keep codec headers in the file header rather than in the packets. The flag
    // only takes effect if it is set before avcodec_open2.
    if (context->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(c, codec, options);
    if (rc < 0) {
        avcodec_free_context(&c);
        return fail("cannot start the " + std::string(codec->name) + " encoder", rc), nullptr;
    }
    encoder->stream = avformat_new_stream(context, nullptr);
    if (!encoder->stream) {
        avcodec_free_context(&c);
        return fail("out of memory"), nullptr;
    }
    // Only a request: the muxer may choose another time base when the header is written, which is
    // why send rescales each packet.
    encoder->stream->time_base = c->time_base;
    rc = avcodec_parameters_from_context(encoder->stream->codecpar, c);
    if (rc < 0) {
        avcodec_free_context(&c);
        return fail("cannot describe the stream", rc), nullptr;
    }
    // The time base is taken as one frame long, so 1/30 gives a rate of 30/1.
    if (c->codec_type == AVMEDIA_TYPE_VIDEO)
        encoder->stream->avg_frame_rate = av_inv_q(c->time_base);
    // Held through unique_ptr so that the returned pointer stays valid when the vector grows;
    // abandon ends its life.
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
            return fail("cannot write " + partName, rc);
        fileOpen = true;
    }
    int rc = avformat_write_header(context, muxerOptions);
    if (rc < 0)
        return fail("cannot write the file's header", rc);
    // Opens the way for send, and tells finish that there is a trailer to write.
    headerWritten = true;
    return true;
}

bool Output::send(Encoder& encoder, const AVFrame* frame)
{
    if (!headerWritten)
        return fail("the file was not started");
    int rc = avcodec_send_frame(encoder.codec, frame);
    // Draining an encoder that has already been drained returns end-of-file, which is no failure.
    if (rc < 0 && !(rc == AVERROR_EOF && !frame))
        return fail(std::string("the ") + encoder.codec->codec->name + " encoder refused a frame", rc);
    for (;;) {
        rc = avcodec_receive_packet(encoder.codec, packet);
        // Either the encoder wants more input or it is fully drained; both end this call
        // successfully, perhaps without a packet.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0)
            return fail(std::string("the ") + encoder.codec->codec->name + " encoder failed", rc);
        // With an encoder time base of 1/25 and a stream time base of 1/1000, timestamp 3 becomes
        // 120.
        av_packet_rescale_ts(packet, encoder.codec->time_base, encoder.stream->time_base);
        packet->stream_index = encoder.stream->index;
        // An empty packet only carries side data (FLAC's final stream
        // header): the file gets no packet of its own for it.
        const bool counts = packet->size > 0;
        // This call takes over the packet's data and leaves the packet blank, ready for the next
        // receive. That is why its size is examined beforehand.
        rc = av_interleaved_write_frame(context, packet);
        if (rc < 0)
            return fail("cannot write to " + partName, rc);
        encoder.packetsWritten += counts;
    }
}

bool Output::readsBackWhole()
{
    const std::string url = "file:" + partName;
    AVFormatContext* in = nullptr;
    int rc = avformat_open_input(&in, url.c_str(), nullptr, nullptr);
    if (rc < 0)
        return fail("the finished file does not read back", rc);
    std::vector<int64_t> counted(in->nb_streams, 0);
    AVPacket* p = av_packet_alloc();
    // The loop's last `rc` is judged below. If no packet could be allocated, `rc` still holds the
    // success value from opening, which is not end-of-file and so counts as a failure.
    while (p && (rc = av_read_frame(in, p)) >= 0) {
        if (p->stream_index >= 0 && static_cast<unsigned>(p->stream_index) < counted.size())
            counted[p->stream_index] += 1;
        av_packet_unref(p);
    }
    av_packet_free(&p);
    avformat_close_input(&in);
    if (rc != AVERROR_EOF)
        return fail("the finished file does not read back to its end", rc);
    if (counted.size() != encoders.size())
        return fail("the finished file reads back with a different number of streams");
    // openStream adds an encoder right after creating its stream, so the same index serves both
    // lists.
    for (size_t i = 0; i < encoders.size(); ++i)
        if (counted[i] != encoders[i]->packetsWritten)
            return fail("the finished file reads back " + std::to_string(counted[i]) + " of its " +
                        std::to_string(encoders[i]->packetsWritten) + " packets of stream " +
                        std::to_string(i));
    return true;
}

bool Output::finish()
{
    bool ok = headerWritten;
    if (headerWritten) {
        // send stands to the left of && so that every encoder is drained even after an earlier one
        // failed.
        for (auto& e : encoders)
            ok = send(*e, nullptr) && ok;
        int rc = av_write_trailer(context);
        if (rc < 0)
            ok = fail("cannot finish the file", rc);
        headerWritten = false;
    }
    // Closing flushes what is still buffered, so it has to come before the file is read back.
    if (fileOpen) {
        int rc = avio_closep(&context->pb);
        if (rc < 0)
            ok = fail("cannot close the file", rc);
        fileOpen = false;
    }
    if (ok && (encoders.empty() || encoders[0]->packetsWritten == 0))
        ok = fail("nothing was written");
    ok = ok && readsBackWhole();
    // The data goes to disk before the rename, so that a crash does not leave the final name on a
    // half-stored file. partLock refers to the same file that the muxer wrote.
    if (ok && fsync(partLock) != 0)
        ok = fail("cannot write " + partName + " out: " + std::strerror(errno));
    if (ok && std::rename(partName.c_str(), finalName.c_str()) != 0)
        ok = fail("cannot put the file in place as " + finalName + ": " + std::strerror(errno));
    if (ok) {
        ::close(partLock); // the lock goes with it
        // Makes removeTemporary, reached through abandon below, do nothing: by now another writer
        // may have created a new file under the temporary name.
        partLock = -1;
    }
    // Frees the encoders and the container in either case, and after a failure also deletes the
    // temporary file. The reason is left in place for error().
    abandon();
    return ok;
}

void Output::abandon()
{
    // Every pointer handed out by addStream is invalid after this. Each member is reset as it is
    // released, so calling again, as the destructor does after finish, is harmless.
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
    removeTemporary();
}

void fillUpright(AVFrame* frame, SwsContext* convert, const unsigned char* pixels, int width,
                 int height)
{
    const int row = width * 4;
    if (convert) {
        // From the top row down: a negative stride turns the picture over.
        const uint8_t* source[1] = {pixels + static_cast<size_t>(height - 1) * row};
        // At a width of 640 the stride is -2560, so each step moves to the row above in the
        // picture.
        const int stride[1] = {-row};
        sws_scale(convert, source, stride, 0, height, frame->data, frame->linesize);
    } else {
        // Copied row by row because linesize may include padding beyond the pixels. At a height of
        // 480, frame row 0 takes source row 479.
        for (int y = 0; y < height; ++y)
            std::memcpy(frame->data[0] + static_cast<size_t>(y) * frame->linesize[0],
                        pixels + static_cast<size_t>(height - 1 - y) * row, row);
    }
}

} // namespace platform::media
