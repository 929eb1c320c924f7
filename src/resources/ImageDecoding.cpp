// ImageDecoding.cpp -- memory readers for libpng and libjpeg-turbo.
//
// Both libraries leave their calls through longjmp on an error, so every
// setjmp sits in a small function that keeps only plain locals across it;
// C++ objects are touched only after the library calls have returned.
#include "resources/ImageDecoding.h"

#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstring>

bool imageSizeAllowed(long width, long height)
{
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

// ---------------------------------------------------------------- PNG

namespace {

// The size in the IHDR chunk, which a valid PNG has right after its
// signature; libpng refuses the file anyway when it is not there.
bool pngHeaderSizeAllowed(const unsigned char* data, size_t size)
{
    if (size < 24)
        return true;
    auto word = [data](size_t at) {
        return (long(data[at]) << 24) | (long(data[at + 1]) << 16) | (long(data[at + 2]) << 8) | long(data[at + 3]);
    };
    return imageSizeAllowed(word(16), word(20));
}

struct PngSource {
    const unsigned char* data;
    size_t size;
    size_t position;
};

void pngRead(png_structp png, png_bytep destination, png_size_t length)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->position)
        png_error(png, "read past the end of the image");
    std::memcpy(destination, source->data + source->position, length);
    source->position += length;
}

// libpng prints warnings and errors on stderr by default; the loaders keep
// quiet about PNG failures.
void pngQuietError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngQuietWarning(png_structp, png_const_charp) {}

struct PngRows {
    png_uint_32 width, height;
    int channels;
    png_bytepp rows;
};

// Runs libpng up to the decoded rows; false on any libpng error.
bool readPngRows(png_structp png, png_infop info, PngSource* source, int transforms, PngRows* out)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_set_read_fn(png, source, pngRead);
    png_set_sig_bytes(png, 0);
    png_read_png(png, info, transforms | PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_16, nullptr);
    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    out->channels = png_get_channels(png, info);
    out->rows = png_get_rows(png, info);
    // After the widening transforms every row holds 8-bit samples.
    return png_get_bit_depth(png, info) == 8 && out->rows &&
           png_get_rowbytes(png, info) == size_t(out->width) * out->channels;
}

} // namespace

bool decodePng(const unsigned char* data, size_t size, int transforms, DecodedImage& image)
{
    if (!data || !pngHeaderSizeAllowed(data, size))
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngQuietError, pngQuietWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngSource source{data, size, 0};
    PngRows rows{};
    bool ok = readPngRows(png, info, &source, transforms, &rows) && rows.channels >= 1 && rows.channels <= 4;
    if (ok) {
        // Grey with alpha goes out as RGBA, the rest as decoded.
        const int in = rows.channels, out = in == 2 ? 4 : in;
        image.width = int(rows.width);
        image.height = int(rows.height);
        image.channels = out;
        image.pixels.assign(size_t(rows.width) * rows.height * out, 0);
        for (png_uint_32 y = 0; y < rows.height; ++y) {
            const unsigned char* src = rows.rows[y];
            unsigned char* dst = &image.pixels[size_t(y) * rows.width * out];
            if (in == 2) {
                for (png_uint_32 x = 0; x < rows.width; ++x, src += 2, dst += 4)
                    dst[0] = dst[1] = dst[2] = src[0], dst[3] = src[1];
            } else {
                std::memcpy(dst, src, size_t(rows.width) * in);
            }
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

// ---------------------------------------------------------------- JPEG

struct JpegDecoder::State {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr manager;
    jmp_buf jump;
    bool created = false;
    int code = 0; // first error or warning message code
};

namespace {

void jpegErrorExit(j_common_ptr cinfo)
{
    auto* state = static_cast<JpegDecoder::State*>(cinfo->client_data);
    if (!state->code)
        state->code = cinfo->err->msg_code ? cinfo->err->msg_code : -1;
    longjmp(state->jump, 1);
}

// Warnings (msg_level -1) mean damaged data: a truncated stream, for one.
// Decoding stops there rather than filling the rest of the picture with
// made-up samples. Trace messages are ignored; nothing is printed.
void jpegMessage(j_common_ptr cinfo, int level)
{
    if (level < 0)
        jpegErrorExit(cinfo);
}

void jpegQuiet(j_common_ptr) {}

bool jpegStart(JpegDecoder::State* s, const unsigned char* data, size_t size)
{
    s->cinfo.err = jpeg_std_error(&s->manager);
    s->manager.error_exit = jpegErrorExit;
    s->manager.emit_message = jpegMessage;
    s->manager.output_message = jpegQuiet;
    s->cinfo.client_data = s; // kept by jpeg_create_decompress
    if (setjmp(s->jump))
        return false;
    jpeg_create_decompress(&s->cinfo);
    s->created = true;
    // The decoder's own working memory (progressive coefficients, for one)
    // stays bounded as well as the pixels.
    s->cinfo.mem->max_memory_to_use = 192L * 1024 * 1024;
    jpeg_mem_src(&s->cinfo, data, (unsigned long)size);
    jpeg_read_header(&s->cinfo, TRUE);
    if (s->code == 0 && !imageSizeAllowed(long(s->cinfo.image_width), long(s->cinfo.image_height)))
        s->code = JERR_IMAGE_TOO_BIG;
    return s->code == 0;
}

bool jpegReadRgb(JpegDecoder::State* s, unsigned char* rgb, size_t capacity)
{
    if (setjmp(s->jump))
        return false;
    s->cinfo.out_color_space = JCS_RGB; // grey is widened by the library
    jpeg_start_decompress(&s->cinfo);
    const size_t stride = size_t(s->cinfo.output_width) * 3;
    if (s->cinfo.output_components != 3 || stride * s->cinfo.output_height > capacity) {
        jpeg_abort_decompress(&s->cinfo);
        if (!s->code)
            s->code = -1;
        return false;
    }
    while (s->cinfo.output_scanline < s->cinfo.output_height) {
        JSAMPROW row = rgb + size_t(s->cinfo.output_scanline) * stride;
        if (jpeg_read_scanlines(&s->cinfo, &row, 1) != 1)
            break;
    }
    jpeg_finish_decompress(&s->cinfo);
    return s->code == 0;
}

} // namespace

JpegDecoder::JpegDecoder(const unsigned char* data, size_t size) : state_(new State)
{
    if (!data || !jpegStart(state_, data, size)) {
        status_ = state_->code ? state_->code : -1;
        return;
    }
    width_ = int(state_->cinfo.image_width);
    height_ = int(state_->cinfo.image_height);
}

JpegDecoder::~JpegDecoder()
{
    if (state_->created)
        jpeg_destroy_decompress(&state_->cinfo);
    delete state_;
}

int JpegDecoder::decodeRgb(unsigned char* rgb, size_t capacity)
{
    if (status_ == 0 && (!rgb || !jpegReadRgb(state_, rgb, capacity)))
        status_ = state_->code ? state_->code : -1;
    return status_;
}
