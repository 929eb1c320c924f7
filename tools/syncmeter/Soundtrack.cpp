// Soundtrack.cpp -- MP3 decoding with libmpg123.
#include "Soundtrack.h"

#include <mpg123.h>

#include <cstdio>
#include <cstdint>

// Decodes a whole MP3 through libmpg123 into mono floats. The output format is pinned before the
// file is opened, checked once it is open, and then blocks are read until the decoder reports the
// end or an error. An error part way keeps what was decoded so far, so the result is true whenever
// at least one sample came out. The handle is deleted on each way out once it exists.
bool decodeSoundtrack(const std::string& path, Soundtrack& out)
{
    int err = MPG123_OK;
    mpg123_handle* decoder = mpg123_new(nullptr, &err);
    if (!decoder) {
        std::printf("syncmeter: cannot start the MP3 decoder\n");
        return false;
    }
    mpg123_param(decoder, MPG123_FLAGS, MPG123_GAPLESS | MPG123_FORCE_STEREO | MPG123_QUIET, 0.0);
    // Signed 16-bit stereo at the file's own rate, as the show plays it.
    mpg123_format_none(decoder);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    // With all formats cleared above, only the ones added here are allowed; adding each rate the
    // library lists keeps the file's own.
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(decoder, rates[i], MPG123_STEREO, MPG123_ENC_SIGNED_16);
    long rate = 0;
    int channels = 0, encoding = 0;
    bool ok = mpg123_open(decoder, path.c_str()) == MPG123_OK
           && mpg123_getformat(decoder, &rate, &channels, &encoding) == MPG123_OK
           && channels == 2 && encoding == MPG123_ENC_SIGNED_16;
    if (!ok) {
        std::printf("syncmeter: cannot read the MP3 %s\n", path.c_str());
        mpg123_delete(decoder);
        return false;
    }
    out.rate = static_cast<int>(rate);
    out.samples.clear();
    int16_t buffer[2 * 4096];
    for (;;) {
        size_t done = 0;
        err = mpg123_read(decoder, reinterpret_cast<unsigned char*>(buffer), sizeof buffer, &done);
        // Stored before `err` is looked at, since the last read can deliver samples too. Dividing
        // the sum of both channels by 65536 averages and scales at once: 16384 and 16384 give 0.5.
        for (size_t i = 0; i + 1 < done / sizeof(int16_t); i += 2)
            out.samples.push_back((buffer[i] + buffer[i + 1]) / 65536.0f);
        if (err == MPG123_DONE)
            break;
        if (err != MPG123_OK && err != MPG123_NEW_FORMAT) {
            std::printf("syncmeter: the MP3 %s is damaged after %zu samples\n", path.c_str(), out.samples.size());
            break;
        }
    }
    mpg123_close(decoder);
    mpg123_delete(decoder);
    return !out.samples.empty();
}
