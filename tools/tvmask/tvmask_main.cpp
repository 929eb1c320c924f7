// tvmask_main.cpp -- writes the TV mask as a baseline JPEG.
//
//   tvmask OUTPUT.jpg
#include "ImageFile.h"
#include "TvMask.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tvmask OUTPUT.jpg\n");
        return 2;
    }
    std::string error;
    imagekit::JpegOptions options;
    options.quality = 92;
    if (!imagekit::writeJpeg(argv[1], tvmask::drawMask(), options, &error)) {
        std::fprintf(stderr, "tvmask: cannot write %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
