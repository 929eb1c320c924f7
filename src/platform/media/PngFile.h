// PngFile.h -- writes 8-bit RGBA pictures as PNG files (libpng).
#pragma once

#include <string>

// `rgba` holds width x height pixels, 4 bytes each, the top row first.
// Written under a temporary name beside `path` and renamed over it once
// whole: a failure leaves what `path` held. A `path` that is a symbolic
// link, a folder, not a regular file or read-only is refused. Returns
// false, with a message naming the reason on standard output, when the
// file cannot be written.
bool writePng(const std::string& path, int width, int height, const unsigned char* rgba);
