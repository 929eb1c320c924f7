// PngFile.cpp -- PNG writing through libpng's write structures.
#include "platform/media/PngFile.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

// Checks its arguments, sets up libpng's structures and writes the picture in one pass; each
// failure prints a message and returns false. From the setjmp on, libpng reports errors by jumping
// back there instead of returning a code.
bool writePng(const std::string& path, int width, int height, const unsigned char* rgba)
{
    if (width <= 0 || height <= 0 || !rgba) {
        std::printf("png: nothing to write to %s\n", path.c_str());
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::printf("png: cannot create %s\n", path.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        std::printf("png: out of memory writing %s\n", path.c_str());
        return false;
    }
    std::vector<png_bytep> rows(height);
    // With width 10, row 2 starts at byte 80. The cast only satisfies libpng's signature; writing
    // leaves the pixels unchanged.
    for (int y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(rgba + static_cast<size_t>(y) * width * 4);

    // The row table is built before this point, so a jump out of libpng skips no destructor.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        std::printf("png: cannot write %s\n", path.c_str());
        return false;
    }
    png_init_io(png, file);
    // Pictures are written often and read by tools: favour speed over size.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the file only now, so a failed close means a failed write.
    bool closed = std::fclose(file) == 0;
    if (!closed)
        std::printf("png: cannot write %s\n", path.c_str());
    return closed;
}
