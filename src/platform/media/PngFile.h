// PngFile.h -- writes 8-bit RGBA pictures as PNG files (libpng).
#pragma once

#include <string>

// `rgba` holds width x height pixels, 4 bytes each, the top row first.
// Returns false, with a message on standard output, when the file cannot be
// written.
bool writePng(const std::string& path, int width, int height, const unsigned char* rgba);
