// fuzz_images_target.cpp -- any bytes as a PNG and as a JPEG, decoded the
// way the texture loaders decode them. Run with a memory limit: a header
// may ask for any size, the decoders must refuse what is too large.
#include "resources/ImageDecoding.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DecodedImage image;
    if (decodePng(data, size, 0, image) &&
        image.pixels.size() != size_t(image.width) * image.height * image.channels)
        __builtin_trap();

    JpegDecoder decoder(data, size);
    if (decoder.status() == 0) {
        std::vector<unsigned char> rgb(size_t(decoder.width()) * decoder.height() * 3);
        decoder.decodeRgb(rgb.data(), rgb.size());
    }
    return 0;
}
