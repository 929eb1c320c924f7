// ImageFile.h -- PNG (libpng) and JPEG (libjpeg-turbo) encoding of a Canvas.
//
// Output is deterministic: no time or text chunks, fixed settings, so the
// same canvas always gives the same bytes. Encoders return an empty vector
// and set `error` on failure; writers also fail on a file they cannot write.
#pragma once

#include "Canvas.h"

#include <string>
#include <vector>

namespace imagekit {

enum class PngFormat {
    Grey,      // 8-bit grey (luma)
    GreyAlpha, // 8-bit grey and alpha
    Rgb,       // 8-bit RGB
    Rgba,      // 8-bit RGBA
    Palette,   // 8-bit palette (with transparency when some alpha < 255); at most 256 colours
};

struct JpegOptions {
    int quality = 90;         // 1..100
    bool progressive = false; // false: baseline
    bool grey = false;        // one grey component instead of YCbCr
};

std::vector<unsigned char> encodePng(const Canvas& canvas, PngFormat format, std::string* error = nullptr);
std::vector<unsigned char> encodeJpeg(const Canvas& canvas, const JpegOptions& options = {},
                                      std::string* error = nullptr);

bool writePng(const std::string& path, const Canvas& canvas, PngFormat format, std::string* error = nullptr);
bool writeJpeg(const std::string& path, const Canvas& canvas, const JpegOptions& options = {},
               std::string* error = nullptr);

// Writes bytes to a file whole.
bool writeBytes(const std::string& path, const std::vector<unsigned char>& bytes, std::string* error = nullptr);

} // namespace imagekit
