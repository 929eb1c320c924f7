// DataStoreImages.cpp -- PNG and JPEG members into textures and buffers.
//
// Relies on the decoders of ImageDecoding.h and a current GL context. Each
// image is decoded once into a temporary buffer that goes right after upload.
#include "resources/DataStore.h"

#include "platform/glext/GlExtensions.h"
#include "resources/ImageDecoding.h"
#include "resources/TextureHolder.h"

#include <cstdio>
#include <memory>
#include <new>

namespace {

// Uploads tightly packed rows whatever the caller left in the unpack state:
// RGB and grey rows are not multiples of four bytes wide.
void uploadTexture(GLint internalFormat, int width, int height, GLenum format, const unsigned char* pixels)
{
    const GLenum target = textureTargetFor(width, height);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(target, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    glPopClientAttrib();
}

// The decoder's own line, then which member it was about.
void reportDecoder(DataStore& store, const char* name, int status)
{
    std::printf("Error: Decoder failed! Error status: %i\n", status);
    std::printf("images: cannot decode \"%s\"\n", name);
    store.noteUnreadable(name);
}

struct Member {
    std::unique_ptr<unsigned char[]> bytes;
    size_t size;
};

} // namespace

bool DataStore::loadPngTexture(const char* name, int transforms)
{
    return loadPngTexture(name, transforms, 0, 0);
}

bool DataStore::loadPngTexture(const char* name, int transforms, int width, int height)
{
    Member member{std::unique_ptr<unsigned char[]>(loadRaw(name)), size_t(unpackedSize(name))};
    DecodedImage image;
    if (!member.bytes)
        return false;
    if (!decodePng(member.bytes.get(), member.size, transforms, image)) {
        std::printf("images: cannot decode \"%s\"\n", name);
        noteUnreadable(name);
        return false;
    }
    if (width > 0 && height > 0 && (image.width != width || image.height != height)) {
        std::printf("images: \"%s\" is %d x %d pixels where %d x %d are needed; not loaded\n", name,
                    image.width, image.height, width, height);
        noteUnreadable(name);
        return false;
    }
    const GLenum format = image.channels == 1 ? GL_LUMINANCE : image.channels == 3 ? GL_RGB : GL_RGBA;
    uploadTexture(format, image.width, image.height, format, image.pixels.data());
    return true;
}

namespace {

// The common JPEG texture path; `internalFormat` 3 or a compressed format.
bool loadJpegInto(DataStore& store, const char* name, GLint internalFormat)
{
    Member member{std::unique_ptr<unsigned char[]>(store.loadRaw(name)), size_t(store.unpackedSize(name))};
    if (!member.bytes)
        return false;
    JpegDecoder decoder(member.bytes.get(), member.size);
    if (decoder.status() != 0) {
        reportDecoder(store, name, decoder.status());
        return false;
    }
    const size_t size = size_t(decoder.width()) * decoder.height() * 3;
    std::unique_ptr<unsigned char[]> rgb(new (std::nothrow) unsigned char[size]);
    if (!rgb) {
        std::printf("Error: Out of memory!\n");
        return false;
    }
    // A stream that fails part-way (truncated, damaged) uploads nothing.
    if (decoder.decodeRgb(rgb.get(), size) != 0) {
        reportDecoder(store, name, decoder.status());
        return false;
    }
    uploadTexture(internalFormat, decoder.width(), decoder.height(), GL_RGB, rgb.get());
    return true;
}

} // namespace

bool DataStore::loadJpegTexture(const char* name)
{
    return loadJpegInto(*this, name, 3);
}

bool DataStore::loadJpegTextureCompressed(const char* name)
{
    // A driver that cannot compress to DXT1 on upload gets the plain one.
    const bool dxt1 = platform::extensionAvailable("GL_EXT_texture_compression_s3tc") ||
                      platform::extensionAvailable("GL_EXT_texture_compression_dxt1");
    return loadJpegInto(*this, name, dxt1 ? GL_COMPRESSED_RGB_S3TC_DXT1_EXT : 3);
}

int DataStore::loadJpegSize(const char* name, int* width, int* height)
{
    Member member{std::unique_ptr<unsigned char[]>(loadRaw(name)), size_t(unpackedSize(name))};
    if (!member.bytes)
        return -1;
    JpegDecoder decoder(member.bytes.get(), member.size);
    if (decoder.status() != 0) {
        reportDecoder(*this, name, decoder.status());
        return -1;
    }
    if (width)
        *width = decoder.width();
    if (height)
        *height = decoder.height();
    return 0;
}

int DataStore::loadJpegPixels(const char* name, unsigned char* rgb)
{
    Member member{std::unique_ptr<unsigned char[]>(loadRaw(name)), size_t(unpackedSize(name))};
    if (!member.bytes || !rgb)
        return -1;
    JpegDecoder decoder(member.bytes.get(), member.size);
    const size_t size = size_t(decoder.width()) * decoder.height() * 3;
    if (decoder.status() != 0 || decoder.decodeRgb(rgb, size) != 0) {
        reportDecoder(*this, name, decoder.status());
        return -1;
    }
    return 0;
}
