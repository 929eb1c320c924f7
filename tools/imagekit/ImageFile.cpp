// ImageFile.cpp -- libpng and libjpeg-turbo writers into memory.
//
// Both libraries report errors by jumping out of their calls (setjmp), so the
// encoding runs in small functions that hold only plain locals across the jump.
#include "ImageFile.h"

#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <map>

namespace imagekit {

namespace {

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

// ---- PNG ----

struct PngSink {
    // Belongs to the caller of pngEncode(); the sink only points to it.
    std::vector<unsigned char>* out;
};

void pngWrite(png_structp png, png_bytep data, png_size_t length)
{
    // This is the sink address that pngEncode() registered with png_set_write_fn().
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    sink->out->insert(sink->out->end(), data, data + length);
}

// There is nothing to flush, as pngWrite() has already appended the bytes to the vector.
void pngFlush(png_structp) {}

struct PngInput {
    int width, height;
    int colorType;
    int channels;                  // bytes per pixel in `pixels`
    const unsigned char* pixels;   // rows top first
    const png_color* palette;      // Palette only
    int paletteSize;
    const unsigned char* alphas;   // palette transparency, or null
    int alphaCount;
};

// Appends the encoded image to out. After a failure out may hold the start of a file, which
// encodePng() discards.
bool pngEncode(const PngInput& in, std::vector<unsigned char>& out)
{
    // With no error handlers given, libpng reports a fatal error by jumping to png_jmpbuf(png).
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 at first; an error in any libpng call below comes back here with a non-zero
    // value and takes the cleanup branch. It has to sit in this function, because the jump needs a
    // frame that is still active.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    PngSink sink{&out};
    png_set_write_fn(png, &sink, pngWrite, pngFlush);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, in.width, in.height, 8, in.colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette and its alphas must be set before png_write_info(), which writes them out ahead
    // of the pixel rows.
    if (in.palette)
        png_set_PLTE(png, info, in.palette, in.paletteSize);
    if (in.alphas)
        png_set_tRNS(png, info, in.alphas, in.alphaCount, nullptr);
    png_write_info(png, info);
    // Rows are expected to be packed without padding, as toBytes() and the palette loop produce
    // them.
    for (int y = 0; y < in.height; ++y)
        png_write_row(png, in.pixels + size_t(y) * in.width * in.channels);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---- JPEG ----

struct JpegError {
    // Must stay the first member: libjpeg knows only the address of the manager, and
    // jpegErrorExit() casts it back to the whole JpegError.
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default handler, which ends the process. The text is formatted before the
// jump, while cinfo still describes the error.
void jpegErrorExit(j_common_ptr cinfo)
{
    auto* e = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    // libjpeg does not expect error_exit to return, so control goes back to the setjmp in
    // jpegEncode().
    longjmp(e->jump, 1);
}

bool jpegEncode(const unsigned char* pixels, int width, int height, const JpegOptions& options,
                unsigned char** buffer, unsigned long* size, char* message)
{
    jpeg_compress_struct cinfo;
    JpegError error;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.message[0] = 0;
    // The jump target is armed before the first libjpeg call that can fail, jpeg_create_compress()
    // included.
    if (setjmp(error.jump)) {
        // The error record is a local of this function, so the text is copied to the caller, whose
        // array must hold JMSG_LENGTH_MAX characters.
        std::strcpy(message, error.message);
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, buffer, size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = options.grey ? 1 : 3;
    cinfo.in_color_space = options.grey ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. Quality and progression come
    // afterwards because this call would reset them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    if (options.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    const int stride = width * cinfo.input_components;
    // jpeg_write_scanlines() advances next_scanline, which is what ends the loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(cinfo.next_scanline) * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

std::vector<unsigned char> encodePng(const Canvas& canvas, PngFormat format, std::string* error)
{
    std::vector<unsigned char> out;
    if (canvas.width() <= 0 || canvas.height() <= 0) {
        setError(error, "imagekit: cannot encode an empty canvas as PNG");
        return out;
    }
    PngInput in{canvas.width(), canvas.height(), 0, 0, nullptr, nullptr, 0, nullptr, 0};
    // These vectors own the memory that `in` points to, so they are declared at function level to
    // outlive the call of pngEncode().
    std::vector<unsigned char> pixels, alphas;
    std::vector<png_color> palette;
    switch (format) {
    case PngFormat::Grey: in.colorType = PNG_COLOR_TYPE_GRAY, in.channels = 1; break;
    case PngFormat::GreyAlpha: in.colorType = PNG_COLOR_TYPE_GRAY_ALPHA, in.channels = 2; break;
    case PngFormat::Rgb: in.colorType = PNG_COLOR_TYPE_RGB, in.channels = 3; break;
    case PngFormat::Rgba: in.colorType = PNG_COLOR_TYPE_RGBA, in.channels = 4; break;
    case PngFormat::Palette: in.colorType = PNG_COLOR_TYPE_PALETTE, in.channels = 1; break;
    }
    if (format != PngFormat::Palette) {
        pixels = toBytes(canvas, in.channels);
    } else {
        // Palette entries in order of first appearance, so the bytes are stable.
        const std::vector<unsigned char> rgba = toBytes(canvas, 4);
        // Maps a packed RGBA value to its palette index. Colours are compared after rounding to 8
        // bits, so float colours that round alike share an entry.
        std::map<unsigned, int> index;
        bool translucent = false;
        for (size_t i = 0; i < rgba.size(); i += 4) {
            // Opaque red packs to 0xff0000ff. The first byte is made unsigned before the shift,
            // since 128 or more shifted by 24 does not fit a signed int.
            const unsigned key = unsigned(rgba[i]) << 24 | rgba[i + 1] << 16 | rgba[i + 2] << 8 | rgba[i + 3];
            auto found = index.find(key);
            if (found == index.end()) {
                // Checked only when a new colour turns up, so exactly 256 colours still pass; the
                // highest index, 255, just fits the one byte per pixel.
                if (palette.size() == 256) {
                    setError(error, "imagekit: more than 256 colours for a palette PNG");
                    return out;
                }
                found = index.emplace(key, int(palette.size())).first;
                // palette and alphas grow together, so one index serves both.
                palette.push_back({rgba[i], rgba[i + 1], rgba[i + 2]});
                alphas.push_back(rgba[i + 3]);
                translucent = translucent || rgba[i + 3] != 255;
            }
            pixels.push_back((unsigned char)found->second);
        }
        // The pointers are taken after the loop because push_back may move the storage.
        in.palette = palette.data();
        in.paletteSize = int(palette.size());
        // A fully opaque image gets no transparency data at all.
        if (translucent) {
            in.alphas = alphas.data();
            in.alphaCount = int(alphas.size());
        }
    }
    in.pixels = pixels.data();
    if (!pngEncode(in, out)) {
        // Writers take an empty vector as the sign of failure, so a partial image must not be left
        // in it.
        out.clear();
        setError(error, "imagekit: libpng failed to encode the image");
    }
    return out;
}

std::vector<unsigned char> encodeJpeg(const Canvas& canvas, const JpegOptions& options, std::string* error)
{
    std::vector<unsigned char> out;
    if (canvas.width() <= 0 || canvas.height() <= 0) {
        setError(error, "imagekit: cannot encode an empty canvas as JPEG");
        return out;
    }
    // The channel count must match input_components in jpegEncode(). Alpha is dropped, not blended
    // against a background.
    const std::vector<unsigned char> pixels = toBytes(canvas, options.grey ? 1 : 3);
    // Null and zero make jpeg_mem_dest() allocate the output itself; the finished JPEG is copied
    // from there into out.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = "";
    if (jpegEncode(pixels.data(), canvas.width(), canvas.height(), options, &buffer, &size, message))
        out.assign(buffer, buffer + size);
    else
        setError(error, std::string("imagekit: libjpeg failed: ") + message);
    std::free(buffer);
    return out;
}

bool writeBytes(const std::string& path, const std::vector<unsigned char>& bytes, std::string* error)
{
    // Mode "wb" empties an existing file and keeps the bytes from being translated as text.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        setError(error, "imagekit: cannot create " + path);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose() stands first so that the file is closed even after a short write. It also flushes
    // buffered data, so a full disk may show up only here.
    ok = std::fclose(file) == 0 && ok;
    if (!ok)
        setError(error, "imagekit: cannot write " + path);
    return ok;
}

bool writePng(const std::string& path, const Canvas& canvas, PngFormat format, std::string* error)
{
    // Encoding comes before the file is opened, so an image that fails to encode leaves an
    // existing file untouched, and the encoder's message stays in error.
    std::vector<unsigned char> bytes = encodePng(canvas, format, error);
    return !bytes.empty() && writeBytes(path, bytes, error);
}

bool writeJpeg(const std::string& path, const Canvas& canvas, const JpegOptions& options, std::string* error)
{
    std::vector<unsigned char> bytes = encodeJpeg(canvas, options, error);
    return !bytes.empty() && writeBytes(path, bytes, error);
}

} // namespace imagekit
