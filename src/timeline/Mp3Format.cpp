// Mp3Format.cpp -- MPEG audio frame headers: version, layer, bit rate and
// sample rate fields (ISO/IEC 11172-3 and 13818-3, with MPEG 2.5).
#include "timeline/Mp3Format.h"

namespace {

constexpr size_t kSearch = 65536;

struct Header {
    int rate = 0;   // Hz
    int length = 0; // bytes of the whole frame; 0 when it cannot be told
};

// The header at p (4 bytes), or a rate of 0 when it is none.
Header readHeader(const unsigned char* p)
{
    Header h;
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return h;
    const int version = (p[1] >> 3) & 3; // 0: MPEG 2.5, 2: MPEG 2, 3: MPEG 1
    const int layer = (p[1] >> 1) & 3;   // 1: Layer III
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    if (version == 1 || layer == 0 || bitrateIndex == 15 || rateIndex == 3)
        return h;
    static const int rates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    h.rate = rates[version][rateIndex];
    if (layer == 1 && bitrateIndex != 0) {
        // Layer III bit rates in kbit/s.
        static const int mpeg1[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
        static const int mpeg2[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
        const int kbps = version == 3 ? mpeg1[bitrateIndex] : mpeg2[bitrateIndex];
        const int perFrame = version == 3 ? 144 : 72;
        h.length = perFrame * kbps * 1000 / h.rate + ((p[2] >> 1) & 1);
    }
    return h;
}

} // namespace

int mp3SampleRate(const unsigned char* data, size_t size)
{
    if (!data)
        return 0;
    size_t at = 0;
    // An ID3v2 tag: "ID3", version, flags, a 28-bit size in 7-bit bytes.
    if (size >= 10 && data[0] == 'I' && data[1] == 'D' && data[2] == '3') {
        at = 10 + (size_t(data[6] & 0x7F) << 21 | size_t(data[7] & 0x7F) << 14 | size_t(data[8] & 0x7F) << 7 |
                   size_t(data[9] & 0x7F));
        if (data[5] & 0x10)
            at += 10; // a footer
    }
    // A header is believed when the next frame's header follows it at its
    // length, or, at the very start of the data, when the data ends inside
    // its frame (a file cut short). Random bytes hold frame syncs by chance
    // every couple of kilobytes; a header of another layer, or of a free
    // bit rate, has no length to check and is not taken.
    const size_t first = at;
    for (size_t end = at + kSearch; at + 4 <= size && at < end; ++at) {
        const Header h = readHeader(data + at);
        if (h.rate == 0 || h.length == 0)
            continue;
        const size_t next = at + size_t(h.length);
        if (next + 4 > size ? at == first : readHeader(data + next).rate == h.rate)
            return h.rate;
    }
    return 0;
}
