// Mp3Format.h -- the sample rate an MP3 file is written at, read from its
// first frame header, for saying why a soundtrack does not play (only
// 44.1 kHz plays).
#pragma once

#include <cstddef>

// The sample rate in Hz of the first MPEG audio frame (after an ID3v2 tag,
// within the first 64 KB), or 0 when no frame header is found there. Only
// Layer III frames with a stated bit rate count, and the frame after one
// must follow where its header says (unless the data ends inside the very
// first frame), so that chance bytes in other data are not taken for one.
int mp3SampleRate(const unsigned char* data, size_t size);
