// Mp3File.cpp -- LAME encoder and mpg123 decoder wrappers.
#include "Mp3File.h"

#include <lame/lame.h>
#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <sys/types.h>

namespace synth {

// Converts between float stereo buffers and MP3 bytes in memory, through the two codec libraries.
// Encoding feeds the samples in chunks, flushes what the encoder still holds, and then overwrites
// the first frame with the finished info tag. Decoding gives mpg123 callbacks that read and seek
// in the caller's bytes, and splits its interleaved output into two channels. Every exit after a
// handle is created must release that handle.
bool encodeMp3(const StereoBuffer& pcm, int bitrateKbps, std::vector<uint8_t>& out, std::string& error)
{
    lame_t gf = lame_init();
    if (!gf) {
        error = "lame: cannot create the encoder";
        return false;
    }
    lame_set_in_samplerate(gf, 44100);
    lame_set_out_samplerate(gf, 44100);
    lame_set_num_channels(gf, 2);
    lame_set_mode(gf, JOINT_STEREO);
    lame_set_VBR(gf, vbr_off);
    lame_set_brate(gf, bitrateKbps);
    lame_set_quality(gf, 5);
    lame_set_bWriteVbrTag(gf, 1);            // the info tag carries delay and padding
    lame_set_write_id3tag_automatic(gf, 0);  // no ID3 tags: the info frame is the first thing
    // The settings take effect here, so they must all be made before this call.
    if (lame_init_params(gf) < 0) {
        lame_close(gf);
        error = "lame: the encoder rejects the settings";
        return false;
    }

    out.clear();
    const size_t chunk = 8192;
    // LAME's worst case for n samples is 1.25 n + 7200 bytes, here 17440.
    std::vector<unsigned char> buf(chunk * 5 / 4 + 7200);
    for (size_t pos = 0; pos < pcm.frames(); pos += chunk) {
        int n = static_cast<int>(std::min(chunk, pcm.frames() - pos));
        int got = lame_encode_buffer_ieee_float(gf, &pcm.left[pos], &pcm.right[pos], n, buf.data(),
                                                static_cast<int>(buf.size()));
        if (got < 0) {
            lame_close(gf);
            error = "lame: encoding failed (" + std::to_string(got) + ")";
            return false;
        }
        // got may be 0, since the encoder gathers whole frames before it puts out bytes.
        out.insert(out.end(), buf.begin(), buf.begin() + got);
    }
    int got = lame_encode_flush(gf, buf.data(), static_cast<int>(buf.size()));
    if (got < 0) {
        lame_close(gf);
        error = "lame: flushing failed";
        return false;
    }
    out.insert(out.end(), buf.begin(), buf.begin() + got);

    // The stream began with a placeholder frame of the same size; fill in
    // the finished info tag.
    unsigned char tag[2880];
    // The tag is complete only after the flush, and the encoder must still be open. If the buffer
    // is too small, the call returns the size it needs, hence the comparison with sizeof tag.
    size_t tagSize = lame_get_lametag_frame(gf, tag, sizeof tag);
    lame_close(gf);
    if (tagSize == 0 || tagSize > sizeof tag || tagSize > out.size()) {
        error = "lame: no info tag";
        return false;
    }
    std::memcpy(out.data(), tag, tagSize);
    return true;
}

namespace {

// A cursor over bytes it does not own. pos never exceeds size, so size - pos in readMemory cannot
// wrap around.
struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

ssize_t readMemory(void* handle, void* dst, size_t count)
{
    auto* r = static_cast<MemoryReader*>(handle);
    size_t n = std::min(count, r->size - r->pos);
    std::memcpy(dst, r->data + r->pos, n);
    r->pos += n;
    // At the end of the data this is 0, which mpg123 takes as end of file.
    return static_cast<ssize_t>(n);
}

off_t seekMemory(void* handle, off_t offset, int whence)
{
    auto* r = static_cast<MemoryReader*>(handle);
    off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<off_t>(r->pos) : static_cast<off_t>(r->size);
    off_t to = base + offset;
    // A position equal to size is allowed, as in a file; a refused seek leaves pos unchanged.
    if (to < 0 || to > static_cast<off_t>(r->size)) return -1;
    r->pos = static_cast<size_t>(to);
    return to;
}

} // namespace

bool decodeMp3(const uint8_t* data, size_t size, StereoBuffer& out, std::string& error)
{
    out.left.clear();
    out.right.clear();
    int err = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh) {
        error = "mpg123: cannot create a decoder";
        return false;
    }
    // The decoder keeps a pointer to this local, so the handle must be deleted before the function
    // returns.
    MemoryReader reader{data, size, 0};
    mpg123_param(mh, MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
    mpg123_format_none(mh);
    // Float is the only encoding enabled, so buf can be read as interleaved float pairs.
    mpg123_format(mh, 44100, MPG123_STEREO, MPG123_ENC_FLOAT_32);
    bool ok = mpg123_replace_reader_handle(mh, readMemory, seekMemory, nullptr) == MPG123_OK
           && mpg123_open_handle(mh, &reader) == MPG123_OK;
    if (!ok) {
        error = "mpg123: cannot open the stream";
        mpg123_delete(mh);
        return false;
    }
    std::vector<float> buf(2 * 4608);
    for (;;) {
        size_t done = 0;
        int rc = mpg123_read(mh, buf.data(), buf.size() * sizeof(float), &done);
        size_t frames = done / (2 * sizeof(float));
        // Samples are taken before rc is examined, because the call that reports the end or an
        // error may still deliver some.
        for (size_t i = 0; i < frames; ++i) {
            out.left.push_back(buf[2 * i]);
            out.right.push_back(buf[2 * i + 1]);
        }
        if (rc == MPG123_DONE) break;
        // Reported when the stream's format becomes known or changes; it is not an error, and
        // reading goes on.
        if (rc == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, enc = 0;
            mpg123_getformat(mh, &rate, &channels, &enc);
            if (rate != 44100 || channels != 2) {
                error = "mpg123: not a 44.1 kHz stereo stream";
                mpg123_delete(mh);
                return false;
            }
            continue;
        }
        if (rc != MPG123_OK) {
            error = std::string("mpg123: ") + mpg123_strerror(mh);
            mpg123_delete(mh);
            return false;
        }
    }
    mpg123_close(mh);
    mpg123_delete(mh);
    return true;
}

} // namespace synth
