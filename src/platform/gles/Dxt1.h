// Dxt1.h -- DXT1 (S3TC) compression on the CPU, block for block as Mesa's
// desktop driver compresses an RGB texture uploaded as
// GL_COMPRESSED_RGB_S3TC_DXT1_EXT, and the decoding back to RGB.
//
// OpenGL ES 3.0 has no S3TC and cannot compress on upload; the ES path
// stores such a texture as the decoded RGB of the same blocks, so both paths
// sample the same texels.
#pragma once

#include <cstdint>
#include <vector>

namespace gles {

// Compresses width x height RGBA pixels (4 bytes each, alpha ignored) into
// DXT1 blocks of 8 bytes, row of blocks after row of blocks. Blocks that
// reach past the picture repeat its last column and row.
std::vector<std::uint8_t> compressDxt1(const std::uint8_t* rgba, int width, int height);

// Decodes DXT1 blocks (opaque, RGB) into width x height RGBA pixels.
std::vector<std::uint8_t> decodeDxt1(const std::vector<std::uint8_t>& blocks, int width, int height);

} // namespace gles
