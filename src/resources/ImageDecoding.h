// ImageDecoding.h -- PNG (libpng) and JPEG (libjpeg-turbo) decoding from memory.
//
// Both decoders take a pointer and a size and never read outside them;
// rows come out top row first, 8 bits per sample. What reaches the caller
// is always a layout the texture paths upload directly:
//   PNG:  1 channel (grey), 3 (RGB) or 4 (RGBA). Palette images become RGB
//         (RGBA with transparency), grey with alpha becomes RGBA, 16-bit
//         samples are cut to 8 bits, 1/2/4-bit samples widened to 8.
//   JPEG: always 3 channels (RGB); grey-scale images are widened to RGB.
#pragma once

#include <cstddef>
#include <vector>

// The largest image either decoder accepts; a header asking for more is
// refused before any pixel memory is taken, so a few damaged bytes cannot
// ask for gigabytes. Far above what any texture of the show needs.
constexpr int kMaxImageSide = 8192;             // pixels on either side
constexpr long kMaxImagePixels = 4096L * 4096L; // width × height
bool imageSizeAllowed(long width, long height);

struct DecodedImage {
    int width = 0;
    int height = 0;
    int channels = 0;                 // bytes per pixel
    std::vector<unsigned char> pixels; // width × height × channels, rows top first
};

// Decodes a PNG; `transforms` goes to png_read_png together with the
// widening transforms above. False when libpng reports an error or the
// header asks for an image over the size limit.
bool decodePng(const unsigned char* data, size_t size, int transforms, DecodedImage& image);

// JPEG decoding in the steps the loaders report on. A status of 0 is
// success; any other value is the libjpeg message code of the error or
// warning (a truncated or damaged stream is a failure, not a grey fill:
// decoding stops at the first warning), or JERR_IMAGE_TOO_BIG for a header
// over the size limit.
class JpegDecoder {
public:
    // Reads the header: width() and height() are valid when status() is 0.
    JpegDecoder(const unsigned char* data, size_t size);
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    int status() const { return status_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Decodes the RGB pixels into `rgb`, which must hold width × height × 3
    // bytes (`capacity`). Returns the status afterwards.
    int decodeRgb(unsigned char* rgb, size_t capacity);

    struct State; // the libjpeg objects, kept out of this header

private:
    State* state_;
    int status_ = 0;
    int width_ = 0, height_ = 0;
};
