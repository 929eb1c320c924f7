// DXT1 on the CPU (the ES path's stand-in for the desktop driver compressing
// the plane's scroller on upload): the blocks are the driver's own, byte for
// byte, over pictures of several kinds (noise, smooth waves, stripes, hard
// two-colour edges, ramps, sparse dots, and flat blocks where the two end
// colours meet), and decoding gives what the driver samples but for a
// level here and there on the mixed colours.
#include "support/GlContext.h"

#include "platform/gles/Dxt1.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using Dxt1 = testsupport::GlTest;

TEST_F(Dxt1, BlocksAreTheDesktopDriversAndDecodeAsItSamples)
{
    const int width = 128, height = 64;
    std::mt19937 random(3);
    for (int kind = 0; kind < 7; ++kind) {
        SCOPED_TRACE("picture kind " + std::to_string(kind));
        std::vector<unsigned char> rgb(size_t(width) * height * 3), rgba(size_t(width) * height * 4, 255);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) {
                    int v = 0;
                    switch (kind) {
                    case 0: v = int(random() % 256); break;
                    case 1: v = int(128 + 127 * std::sin(x * 0.1 * (c + 1) + y * 0.07)); break;
                    case 2: v = ((x / 3 + y / 5) % 2) * 200 + int(random() % 20); break;
                    case 3: v = x % 17 < 8 ? 250 : 10 + c * 30; break;
                    case 4: v = (x + y + c * 40) & 255; break;
                    case 5: v = random() % 4 == 0 ? 255 : 0; break;
                    default: v = 100 + ((x / 4 + y / 4) % 3) + c; break;
                    }
                    rgb[(size_t(y) * width + x) * 3 + c] = (unsigned char)v;
                    rgba[(size_t(y) * width + x) * 4 + c] = (unsigned char)v;
                }
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, width, height, 0, GL_RGB,
                     GL_UNSIGNED_BYTE, rgb.data());
        std::vector<unsigned char> driver(size_t(width) * height / 2), sampled(size_t(width) * height * 3);
        glGetCompressedTexImage(GL_TEXTURE_2D, 0, driver.data());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, sampled.data());
        glDeleteTextures(1, &texture);

        const std::vector<std::uint8_t> ours = gles::compressDxt1(rgba.data(), width, height);
        ASSERT_EQ(ours.size(), driver.size());
        size_t differentBlocks = 0;
        for (size_t b = 0; b < ours.size(); b += 8)
            differentBlocks += !std::equal(&ours[b], &ours[b] + 8, &driver[b]);
        EXPECT_EQ(differentBlocks, 0u) << "of " << ours.size() / 8 << " blocks";

        const std::vector<std::uint8_t> decoded = gles::decodeDxt1(ours, width, height);
        int worst = 0;
        for (size_t p = 0; p < size_t(width) * height; ++p)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(decoded[p * 4 + c]) - int(sampled[p * 3 + c])));
        EXPECT_LE(worst, 1);
    }
}

// Pictures whose size is not a multiple of four are compressed with the
// last column and row repeated into the blocks' spare texels, and decode to
// their own size; an empty picture gives no blocks.
TEST(Dxt1Blocks, EdgesRepeatAndEmptyPicturesGiveNothing)
{
    std::vector<unsigned char> rgba(5 * 3 * 4, 0);
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 3; ++y) {
            unsigned char* p = &rgba[(size_t(y) * 5 + x) * 4];
            p[0] = x == 4 ? 255 : 0, p[1] = y == 2 ? 255 : 0, p[3] = 255;
        }
    const std::vector<std::uint8_t> blocks = gles::compressDxt1(rgba.data(), 5, 3);
    ASSERT_EQ(blocks.size(), 2u * 8u);
    const std::vector<std::uint8_t> back = gles::decodeDxt1(blocks, 5, 3);
    ASSERT_EQ(back.size(), rgba.size());
    EXPECT_EQ(back[(2 * 5 + 4) * 4 + 0], 255); // the corner: red and green
    EXPECT_EQ(back[(2 * 5 + 4) * 4 + 1], 255);
    EXPECT_EQ(back[0], 0);
    EXPECT_TRUE(gles::compressDxt1(rgba.data(), 0, 0).empty());
}

} // namespace
