// PNG and JPEG members decoded into real textures on the off-screen context
// and read back with glGetTexImage; the texture size rule; the texture and
// display-list holders.
#include "ImageKit.h"
#include "resources/DisplayListHolder.h"
#include "resources/ImageDecoding.h"
#include "resources/TextureHolder.h"
#include "support/GlContext.h"
#include "support/TestArchive.h"

#include <gtest/gtest.h>

// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <cstdlib>
#include <functional>
#include <regex>
#include <set>
#include <string>

using testsupport::member;
using testsupport::TestArchive;
using testsupport::TestStore;

namespace {

// A pattern whose every pixel differs from its neighbours.
imagekit::Canvas pattern(int width, int height, bool translucent)
{
    // The channels change at different rates along x and y, so swapped channels, swapped axes or
    // shifted rows show up in a byte comparison. Pixel (1, 0) is 37, 5, 90 and pixel (0, 1) is 11,
    // 71, 90.
    imagekit::Canvas c(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            c.at(x, y) = imagekit::rgb8((x * 37 + y * 11) & 255, (x * 5 + y * 71) & 255, (x * y * 13 + 90) & 255,
                                        translucent ? (x * 29 + y * 53) & 255 : 255);
    return c;
}

// Flat 16x16 blocks, which JPEG (with 2x2 chroma subsampling) keeps nearly exact.
imagekit::Canvas blocks(int width, int height)
{
    imagekit::Canvas c(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The block's number selects its colour. Pixel (20, 5) lies in column 1, row 0, so b
            // is 3 and the colour is 14, 190, 165.
            const int b = (x / 16) * 3 + (y / 16);
            c.at(x, y) = imagekit::rgb8((b * 90) % 256, (b * 50 + 40) % 256, (255 - b * 30) % 256);
        }
    return c;
}

std::vector<unsigned char> readTexture(GLenum target, GLenum format, int channels)
{
    // The size is asked from GL and not passed in, so comparing the returned bytes with an
    // expected image also catches a texture with the wrong number of pixels.
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &height);
    std::vector<unsigned char> pixels(size_t(width) * height * channels);
    // The default alignment of 4 would pad rows: 13 RGB pixels take 39 bytes and would be written
    // as 40, past the end of the tightly sized buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(target, 0, format, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

GLint internalFormat(GLenum target)
{
    GLint format = 0;
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    return format;
}

// Largest difference between two RGB images of the same size, over the pixels
// at least 3 away from the edges of the 16x16
// blocks: chroma upsampling blends colours across block edges.
int maxDifferenceInBlocks(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int width)
{
    // 256 is more than two bytes can differ by, so a size mismatch fails whatever tolerance the
    // caller uses.
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // i counts bytes, three to a pixel, so i / 3 is the pixel's number, and width splits that
        // into column and row.
        const int x = int(i / 3) % width, y = int(i / 3) / width;
        // Offsets 3 to 12 are kept, the inner 10 x 10 pixels of a block.
        if (x % 16 >= 3 && x % 16 <= 12 && y % 16 >= 3 && y % 16 <= 12)
            worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    }
    return worst;
}

// A 2x2 texture of known bytes on the target, to see that failures leave it.
void fillMarker(GLenum target)
{
    const unsigned char marker[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // A row is 2 pixels or 6 bytes; under the default alignment of 4, GL would step 8 bytes and
    // read past the 12.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(target, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, marker);
}

bool hasMarker(GLenum target)
{
    // readTexture sizes its result by the texture, so a replacement of another size fails the
    // comparison as well.
    const std::vector<unsigned char> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    return readTexture(target, GL_RGB, 3) == expected;
}

std::string capturing(const std::function<void()>& run)
{
    // Calls must not be nested, as gtest keeps a single stdout capture. A failing EXPECT inside
    // run also prints to stdout, so its message ends up in the returned text.
    testing::internal::CaptureStdout();
    run();
    return testing::internal::GetCapturedStdout();
}

// The decoder's line, then ours naming the member.
const std::regex kDecoderFailed("Error: Decoder failed! Error status: -?[1-9][0-9]*\n"
                                "images: cannot decode \"[a-z]+\\.jpg\"\n");

using ImageTest = testsupport::GlTest;

TEST_F(ImageTest, PngMembersUploadWithTheirFormatAndSize)
{
    // The expected target follows the size: GL_TEXTURE_2D when both sides are powers of two,
    // otherwise the rectangle target. 640 x 4 is a rectangle because of its width alone.
    struct Case {
        const char* name;
        imagekit::PngFormat format;
        int width, height;
        bool translucent;
        GLenum target, texFormat; // expected target and uploaded format
        int channels;             // channels read back
    } cases[] = {
        {"grey.png", imagekit::PngFormat::Grey, 16, 8, false, GL_TEXTURE_2D, GL_LUMINANCE, 1},
        {"rgb.png", imagekit::PngFormat::Rgb, 13, 7, false, GL_TEXTURE_RECTANGLE_NV, GL_RGB, 3},
        {"rgba.png", imagekit::PngFormat::Rgba, 32, 32, true, GL_TEXTURE_2D, GL_RGBA, 4},
        {"one.png", imagekit::PngFormat::Rgb, 1, 1, false, GL_TEXTURE_2D, GL_RGB, 3},
        {"wide.png", imagekit::PngFormat::Rgb, 640, 4, false, GL_TEXTURE_RECTANGLE_NV, GL_RGB, 3},
        // Grey with alpha and palette images are widened to RGBA and RGB.
        {"greyalpha.png", imagekit::PngFormat::GreyAlpha, 5, 3, true, GL_TEXTURE_RECTANGLE_NV, GL_RGBA, 4},
        {"palette.png", imagekit::PngFormat::Palette, 8, 8, false, GL_TEXTURE_2D, GL_RGB, 3},
        {"palettealpha.png", imagekit::PngFormat::Palette, 4, 4, true, GL_TEXTURE_2D, GL_RGBA, 4},
    };
    std::vector<packer::Member> members;
    for (const Case& c : cases)
        members.push_back(member(c.name, imagekit::encodePng(pattern(c.width, c.height, c.translucent), c.format)));
    TestArchive archive(members);
    TestStore store(archive);

    for (const Case& c : cases) {
        TextureHolder texture(c.target);
        // The load uploads into whatever texture is bound on its target, so the holder is bound
        // first, with a fresh one for each case.
        texture.bind();
        EXPECT_EQ(capturing([&] { EXPECT_TRUE(store.loadPngTexture(c.name, 0)) << c.name; }), "");
        EXPECT_EQ(internalFormat(c.target), GLint(c.texFormat)) << c.name;

        // Expected bytes: the pattern, with grey widened where the format says so.
        imagekit::Canvas source = pattern(c.width, c.height, c.translucent);
        std::vector<unsigned char> expected;
        if (c.format == imagekit::PngFormat::GreyAlpha) {
            const auto ga = imagekit::toBytes(source, 2);
            // Each pair of grey and alpha becomes four bytes: 7, 200 turns into 7, 7, 7, 200.
            for (size_t i = 0; i < ga.size(); i += 2)
                expected.insert(expected.end(), {ga[i], ga[i], ga[i], ga[i + 1]});
        } else {
            expected = imagekit::toBytes(source, c.channels);
        }
        EXPECT_EQ(readTexture(c.target, c.texFormat, c.channels), expected) << c.name;
        GLint filter = 0;
        // GL's default minifying filter for 2D textures expects mipmaps, and a texture with a
        // single level would be incomplete under it. The loader therefore has to set the filter
        // itself.
        glGetTexParameteriv(c.target, GL_TEXTURE_MIN_FILTER, &filter);
        EXPECT_EQ(filter, GL_LINEAR) << c.name;
    }
}

TEST_F(ImageTest, JpegMembersDecodeIntoRgbTextures)
{
    struct Case {
        const char* name;
        imagekit::JpegOptions options;
        int width, height;
        GLenum target;
    } cases[] = {
        {"baseline.jpg", {95, false, false}, 48, 32, GL_TEXTURE_RECTANGLE_NV},
        {"progressive.jpg", {95, true, false}, 32, 64, GL_TEXTURE_2D},
        {"grey.jpg", {95, false, true}, 48, 16, GL_TEXTURE_RECTANGLE_NV},
    };
    std::vector<packer::Member> members;
    for (const Case& c : cases)
        members.push_back(member(c.name, imagekit::encodeJpeg(blocks(c.width, c.height), c.options)));
    TestArchive archive(members);
    TestStore store(archive);

    for (const Case& c : cases) {
        const auto grey = imagekit::toBytes(blocks(c.width, c.height), 1);
        std::vector<unsigned char> expected = imagekit::toBytes(blocks(c.width, c.height), 3);
        // A grey JPEG is still delivered as RGB, with the grey value repeated in all three
        // channels.
        if (c.options.grey)
            for (size_t i = 0; i < grey.size(); ++i)
                expected[3 * i] = expected[3 * i + 1] = expected[3 * i + 2] = grey[i];

        TextureHolder texture(c.target);
        texture.bind();
        EXPECT_EQ(capturing([&] { EXPECT_TRUE(store.loadJpegTexture(c.name)) << c.name; }), "");
        // JPEG is lossy, so up to 8 steps per channel are allowed inside the blocks.
        EXPECT_LE(maxDifferenceInBlocks(readTexture(c.target, GL_RGB, 3), expected, c.width), 8) << c.name;

        int width = 0, height = 0;
        // The JPEG calls for size and pixels return 0 on success and -1 on failure, unlike the
        // texture loaders, which return true on success.
        EXPECT_EQ(store.loadJpegSize(c.name, &width, &height), 0);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        // loadJpegPixels gets no buffer size, so the caller has to ask for the dimensions first
        // and provide width x height x 3 bytes.
        std::vector<unsigned char> rgb(size_t(width) * height * 3);
        EXPECT_EQ(store.loadJpegPixels(c.name, rgb.data()), 0);
        EXPECT_LE(maxDifferenceInBlocks(rgb, expected, c.width), 8) << c.name;
    }
}

TEST_F(ImageTest, CompressedJpegUploadIsDxt1)
{
    TestArchive archive({member("scroller.jpg", imagekit::encodeJpeg(blocks(64, 32), {95, false, false}))});
    TestStore store(archive);
    TextureHolder texture;
    texture.bind();
    EXPECT_TRUE(store.loadJpegTextureCompressed("scroller.jpg"));
    GLint compressed = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
    EXPECT_EQ(compressed, GL_TRUE);
    EXPECT_EQ(internalFormat(GL_TEXTURE_2D), GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
    // The tolerance is wider than for the plain upload because DXT1 adds its own loss to that of
    // JPEG. GL unpacks the texture to RGB when it is read back.
    EXPECT_LE(maxDifferenceInBlocks(readTexture(GL_TEXTURE_2D, GL_RGB, 3), imagekit::toBytes(blocks(64, 32), 3), 64),
              12);
}

TEST_F(ImageTest, DamagedImagesReportAndLeaveTheTextureAsItWas)
{
    const auto jpeg = imagekit::encodeJpeg(blocks(32, 32), {90, false, false});
    const auto progressive = imagekit::encodeJpeg(blocks(32, 32), {90, true, false});
    const auto png = imagekit::encodePng(pattern(32, 32, false), imagekit::PngFormat::Rgb);
    // The members break at different stages: halfway through baseline, progressive and PNG data,
    // inside the JPEG header, and at the very first bytes. The last one is a sound JPEG under a
    // PNG name.
    TestArchive archive({
        member("cut.jpg", std::vector<unsigned char>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2)),
        member("cutprogressive.jpg",
               std::vector<unsigned char>(progressive.begin(), progressive.begin() + progressive.size() / 2)),
        member("header.jpg", std::vector<unsigned char>(jpeg.begin(), jpeg.begin() + 40)),
        member("text.jpg", "not a picture"),
        member("empty.jpg", ""),
        member("cut.png", std::vector<unsigned char>(png.begin(), png.begin() + png.size() / 2)),
        member("jpeg.png", jpeg),
    });
    TestStore store(archive);
    TextureHolder texture;
    texture.bind();
    // Filled once for the whole test: every texture load below has to fail, so the marker must
    // survive them all.
    fillMarker(GL_TEXTURE_2D);

    for (const char* name : {"cut.jpg", "cutprogressive.jpg", "header.jpg", "text.jpg", "empty.jpg"}) {
        std::string printed = capturing([&] { EXPECT_FALSE(store.loadJpegTexture(name)) << name; });
        // regex_match has to cover the entire output, so exactly the decoder's line and the naming
        // line are allowed, with a nonzero status.
        EXPECT_TRUE(std::regex_match(printed, kDecoderFailed)) << name << ": " << printed;
        EXPECT_TRUE(hasMarker(GL_TEXTURE_2D)) << name;
        // Large enough for the whole 32 x 32 image, since a cut file may fail after some rows have
        // been written.
        std::vector<unsigned char> rgb(32 * 32 * 3);
        printed = capturing([&] { EXPECT_EQ(store.loadJpegPixels(name, rgb.data()), -1) << name; });
        EXPECT_TRUE(std::regex_match(printed, kDecoderFailed)) << name << ": " << printed;
    }
    // Starting values that no image here has, so a failed size query that wrote its outputs would
    // be noticed.
    int width = 7, height = 7;
    std::string printed = capturing([&] { EXPECT_EQ(store.loadJpegSize("text.jpg", &width, &height), -1); });
    EXPECT_TRUE(std::regex_match(printed, kDecoderFailed)) << printed;
    EXPECT_EQ(width, 7);

    // A PNG that does not decode is named; a missing member says nothing.
    for (const char* name : {"cut.png", "jpeg.png", "missing.png"}) {
        const std::string says = std::string(name) == "missing.png" ? "" : "images: cannot decode \"" + std::string(name) + "\"\n";
        EXPECT_EQ(capturing([&] { EXPECT_FALSE(store.loadPngTexture(name, 0)) << name; }), says) << name;
        EXPECT_TRUE(hasMarker(GL_TEXTURE_2D)) << name;
    }
    EXPECT_EQ(capturing([&] { EXPECT_FALSE(store.loadJpegTexture("missing.jpg")); }), "");
    EXPECT_EQ(capturing([&] { EXPECT_EQ(store.loadJpegSize("missing.jpg", &width, &height), -1); }), "");

    // Each member that failed is named once, in the order it first failed.
    const std::vector<std::string> failed = {"cut.jpg", "cutprogressive.jpg", "header.jpg", "text.jpg",
                                             "empty.jpg", "cut.png", "jpeg.png", "missing.png",
                                             "missing.jpg"};
    // cut.jpg failed through two different calls and text.jpg through three, yet each is listed
    // once. The two absent names are listed as well, although they printed nothing.
    EXPECT_EQ(store.unreadableMembers(), failed);
    // The report returns the number of names it printed.
    EXPECT_EQ(capturing([&] { EXPECT_EQ(store.reportUnreadableMembers(), 9); }),
              "data: 9 members could not be read: cut.jpg, cutprogressive.jpg, header.jpg, text.jpg, "
              "empty.jpg, cut.png, jpeg.png, missing.png, missing.jpg\n");
}

// An image drawn at a fixed size: a member of another size is refused with
// both sizes named and touches no texture, neither the one bound on the
// target it asked for nor one bound on the target its own size selects.
TEST_F(ImageTest, SizedPngRefusesAnotherSizeAndUploadsNothing)
{
    struct Case {
        const char* name;
        imagekit::PngFormat format;
        int width, height;
        const char* says; // null: loads
    };
    const Case cases[] = {
        {"overlay.png", imagekit::PngFormat::Rgb, 40, 30, nullptr},
        {"palette.png", imagekit::PngFormat::Palette, 40, 30, nullptr},
        {"one.png", imagekit::PngFormat::Rgb, 1, 1, "images: \"one.png\" is 1 x 1 pixels where 40 x 30 are needed; not loaded\n"},
        {"small.png", imagekit::PngFormat::Palette, 32, 32, "images: \"small.png\" is 32 x 32 pixels where 40 x 30 are needed; not loaded\n"},
        {"wide.png", imagekit::PngFormat::Grey, 41, 30, "images: \"wide.png\" is 41 x 30 pixels where 40 x 30 are needed; not loaded\n"},
    };
    std::vector<packer::Member> members;
    for (const Case& c : cases)
        members.push_back(member(c.name, imagekit::encodePng(blocks(c.width, c.height), c.format)));
    TestArchive archive(members);
    TestStore store(archive);
    // One texture for each target, since a 32 x 32 image would select the 2D target by its own
    // size while the wanted 40 x 30 selects the rectangle one. The two bindings are independent,
    // so both markers stay bound together.
    TextureHolder square, rectangle(GL_TEXTURE_RECTANGLE_NV);
    std::vector<std::string> refused;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        square.bind();
        fillMarker(GL_TEXTURE_2D);
        rectangle.bind();
        // Refilled for each case, because an image that loads replaces the rectangle marker.
        fillMarker(GL_TEXTURE_RECTANGLE_NV);
        // says is null exactly for the cases that load, so !c.says is the expected result.
        const std::string printed = capturing([&] { EXPECT_EQ(store.loadPngTexture(c.name, 0, 40, 30), !c.says); });
        EXPECT_EQ(printed, c.says ? c.says : "");
        // Holds for the successful cases too, because 40 x 30 goes to the rectangle target.
        EXPECT_TRUE(hasMarker(GL_TEXTURE_2D));
        if (c.says) {
            EXPECT_TRUE(hasMarker(GL_TEXTURE_RECTANGLE_NV));
            refused.push_back(c.name);
        } else {
            GLint width = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE_NV, 0, GL_TEXTURE_WIDTH, &width);
            EXPECT_EQ(width, 40);
        }
    }
    // A refusal for size counts as unreadable, in the order the loads were tried.
    EXPECT_EQ(store.unreadableMembers(), refused);
}

// Whatever a damaged file says, the decoders stay inside their buffers (run
// under the sanitizers) and either fail or deliver a whole image.
TEST(ImageDecoding, DamagedStreamsFailOrDecodeWholeImages)
{
    const auto png = imagekit::encodePng(pattern(19, 11, true), imagekit::PngFormat::Rgba);
    const auto jpeg = imagekit::encodeJpeg(blocks(40, 24), {80, false, false});
    const auto progressive = imagekit::encodeJpeg(blocks(40, 24), {80, true, false});
    // Makes two kinds of damage, spread evenly: shortened copies, starting with an empty one, and
    // copies with one byte changed. A stream of 610 bytes is cut in steps of 11 and altered in
    // steps of 7, giving 56 and 88 variants.
    auto variants = [](const std::vector<unsigned char>& good) {
        std::vector<std::vector<unsigned char>> out;
        for (size_t cut = 0; cut < good.size(); cut += 1 + good.size() / 61)
            out.emplace_back(good.begin(), good.begin() + cut);
        for (size_t at = 0; at < good.size(); at += 1 + good.size() / 97) {
            out.push_back(good);
            // Flipping all eight bits guarantees that the byte really changes.
            out.back()[at] ^= 0xff;
        }
        return out;
    };
    for (const auto& bytes : variants(png)) {
        DecodedImage image;
        if (decodePng(bytes.data(), bytes.size(), 0, image)) {
            // A success must come with a full pixel buffer, whatever size the damaged header
            // claimed.
            EXPECT_EQ(image.pixels.size(), size_t(image.width) * image.height * image.channels);
        }
    }
    for (const auto* good : {&jpeg, &progressive})
        for (const auto& bytes : variants(*good)) {
            JpegDecoder decoder(bytes.data(), bytes.size());
            const size_t size = size_t(decoder.width()) * decoder.height() * 3;
            // A changed size byte can claim a far larger image. Those above 184,320 bytes, 64
            // times the real one, are skipped so the test does not allocate for them. The result
            // of decodeRgb is left open, since failing is as acceptable as decoding.
            if (decoder.status() == 0 && size <= 40 * 24 * 3 * 64) {
                std::vector<unsigned char> rgb(size);
                decoder.decodeRgb(rgb.data(), rgb.size());
            }
        }
    // A buffer smaller than the image is refused, not overrun.
    JpegDecoder decoder(jpeg.data(), jpeg.size());
    // One byte less than the 2880 that 40 x 24 RGB pixels need.
    std::vector<unsigned char> small(40 * 24 * 3 - 1);
    EXPECT_NE(decoder.decodeRgb(small.data(), small.size()), 0);
}

TEST(TextureSizeRule, PowersOfTwoAndTheirNeighbours)
{
    // The reference set is built by doubling, independently of how isPowerOfTwo works. It reaches
    // beyond 8193, the largest number looked up in it.
    std::set<int> powers;
    for (int p = 1; p <= 16384; p *= 2)
        powers.insert(p);
    for (int p = 1; p <= 8192; p *= 2)
        for (int n : {p - 1, p, p + 1})
            EXPECT_EQ(isPowerOfTwo(n), powers.count(n) == 1) << n;
    // Zero and negative numbers do not count as powers of two; 1 << 30 is the largest power an int
    // can hold.
    for (int n : {0, -1, -2, -8, 3 * 1024, 640, 480, 1 << 29, 1 << 30})
        EXPECT_EQ(isPowerOfTwo(n), n == (1 << 29) || n == (1 << 30)) << n;

    // One side that is not a power of two is enough for the rectangle target, as 512 x 480 and 640
    // x 512 show. A side of 0 selects it too.
    struct {
        int width, height;
        GLenum target;
    } sizes[] = {{640, 480, GL_TEXTURE_RECTANGLE_NV}, {512, 256, GL_TEXTURE_2D}, {1, 1, GL_TEXTURE_2D},
                 {512, 480, GL_TEXTURE_RECTANGLE_NV}, {640, 512, GL_TEXTURE_RECTANGLE_NV},
                 {8192, 1, GL_TEXTURE_2D},            {0, 4, GL_TEXTURE_RECTANGLE_NV}};
    for (const auto& s : sizes)
        EXPECT_EQ(textureTargetFor(s.width, s.height), s.target) << s.width << "x" << s.height;
}

TEST_F(ImageTest, TextureHolderGeneratesOnFirstBindAndDeletesOnRelease)
{
    {
        // A holder that is destroyed without having been bound: constructing it must not generate
        // a texture.
        TextureHolder unused(GL_TEXTURE_RECTANGLE_NV);
        EXPECT_FALSE(unused.created);
    }
    TextureHolder holder(GL_TEXTURE_RECTANGLE_NV);
    holder.bind();
    ASSERT_TRUE(holder.created);
    const GLuint first = holder.name;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE_NV, &bound);
    EXPECT_EQ(GLuint(bound), first);
    EXPECT_TRUE(glIsTexture(first));
    holder.bind();
    // A second bind reuses the name; generating again would lose the first texture.
    EXPECT_EQ(holder.name, first);

    holder.release();
    EXPECT_FALSE(holder.created);
    EXPECT_FALSE(glIsTexture(first));
    holder.bind();
    // A released holder can be bound again. The new name is not compared with the old one, since
    // GL may hand out a deleted name again.
    EXPECT_TRUE(holder.created);
    EXPECT_TRUE(glIsTexture(holder.name));
}

TEST_F(ImageTest, DisplayListDrawsOnlyOnceCompiledAndIsDeletedWithItsHolder)
{
    // Kept outside the inner scope so the list can be looked up after its holder is gone.
    GLuint name = 0;
    {
        DisplayListHolder list;
        list.draw(); // nothing compiled yet: no call, no error
        EXPECT_FALSE(list.created);
        list.beginCompile();
        glColor3f(1, 0, 0);
        glRectf(-1, -1, 1, 1);
        list.endCompile();
        ASSERT_TRUE(list.created);
        name = list.name;
        // Commands between beginCompile and endCompile are recorded without being carried out, so
        // the centre of the 640 x 480 picture is still black.
        EXPECT_EQ(testsupport::pixelAt(testsupport::readPicture(), 320, 240).r, 0); // compiled, not drawn

        list.draw();
        const auto pixel = testsupport::pixelAt(testsupport::readPicture(), 320, 240);
        EXPECT_EQ(pixel.r, 255);
        EXPECT_EQ(pixel.g, 0);
        EXPECT_TRUE(glIsList(name));
    }
    // The holder's destructor ran at the end of the scope and must have deleted the list.
    EXPECT_FALSE(glIsList(name));
}

// The loading picture of the show's archive leaves the bar's strip dark.
TEST(ShowArchive, LoadingPictureHasRoomForTheBar)
{
    TestStore store(QX_BUILD_DIR "/bzed.qx7", builtInArchiveDirectory());
    // loadRaw hands over an array the caller must delete; the array form of unique_ptr uses
    // delete[].
    std::unique_ptr<unsigned char[]> bytes(store.loadRaw("tamoload.png"));
    ASSERT_TRUE(bytes);
    DecodedImage image;
    // The raw pointer carries no length, so the size is asked from the store under the same name.
    ASSERT_TRUE(decodePng(bytes.get(), store.unpackedSize("tamoload.png"), 0, image));
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 480);
    // The index arithmetic below takes three bytes per pixel, so another channel count must stop
    // the test here.
    ASSERT_EQ(image.channels, 3);
    // The strip spans rows 221 to 240 and columns 101 to 507: 20 x 407 = 8140 pixels or 24,420
    // channel values. Their average has to stay below 8, so a few brighter pixels are tolerated.
    long sum = 0, count = 0, brightest = 0;
    for (int y = 221; y <= 240; ++y)
        for (int x = 101; x <= 507; ++x, ++count)
            for (int k = 0; k < 3; ++k)
                sum += image.pixels[(size_t(y) * 640 + x) * 3 + k];
    for (unsigned char v : image.pixels)
        brightest = std::max<long>(brightest, v);
    EXPECT_LT(sum / (count * 3), 8);
    EXPECT_EQ(brightest, 255); // and the rest is not empty
}

} // namespace

// A header may ask for any size: past the limit the decoders refuse the
// image before taking pixel memory, instead of asking for gigabytes.
TEST(ImageDecoding, OversizedHeadersAreRefusedBeforeDecoding)
{
    const auto jpeg = imagekit::encodeJpeg(blocks(16, 16), {80, false, false});
    const auto png = imagekit::encodePng(pattern(16, 16, false), imagekit::PngFormat::Rgb);
    struct Size {
        unsigned width, height;
        bool allowed;
    };
    // Both the sides and the area are limited. 8192 x 2048 is 16,777,216 pixels and passes, 8193
    // fails as a side, and 4097 x 4097 fails with 16,785,409 pixels although neither side is too
    // long.
    const Size sizes[] = {{16, 16, true},   {8192, 2048, true},   {8193, 16, false},
                          {16, 8193, false}, {4097, 4097, false}, {65535, 65535, false}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        EXPECT_EQ(imageSizeAllowed(size.width, size.height), size.allowed);

        // The baseline frame header: FF C0, length, precision, height, width.
        std::vector<unsigned char> j(jpeg.begin(), jpeg.end());
        // The search starts behind the two-byte start marker. The bound of sof + 9 keeps the size
        // bytes patched below inside the stream.
        size_t sof = 2;
        while (sof + 9 < j.size() && !(j[sof] == 0xff && j[sof + 1] == 0xc0))
            ++sof;
        ASSERT_LT(sof + 9, j.size());
        // JPEG stores sizes high byte first: 8193 becomes 20 01 in hex. The height comes before
        // the width.
        j[sof + 5] = size.height >> 8, j[sof + 6] = size.height & 255;
        j[sof + 7] = size.width >> 8, j[sof + 8] = size.width & 255;
        JpegDecoder decoder(j.data(), j.size());
        if (!size.allowed) {
            // The status is read straight after construction, before any call to decodeRgb, so the
            // refusal comes from the header alone.
            EXPECT_EQ(decoder.status(), JERR_IMAGE_TOO_BIG);
        } else if (size.width == 16) {
            // 16 x 16 is the stream's real size, so here the patch changes nothing and the decoder
            // must accept it. The large allowed size is checked through imageSizeAllowed only.
            EXPECT_EQ(decoder.status(), 0);
        }

        // The PNG size sits in IHDR, right after the signature.
        if (!size.allowed) {
            std::vector<unsigned char> p(png.begin(), png.end());
            for (int i = 0; i < 4; ++i) {
                // The width starts at byte 16, after the 8-byte signature, the 4-byte chunk length
                // and the 4 letters of the type, and the height follows at 20. Both are 4 bytes,
                // high byte first.
                p[16 + i] = (size.width >> (24 - 8 * i)) & 255;
                p[20 + i] = (size.height >> (24 - 8 * i)) & 255;
            }
            DecodedImage image;
            EXPECT_FALSE(decodePng(p.data(), p.size(), 0, image));
            // Empty pixels show that the refused image left no buffer behind.
            EXPECT_TRUE(image.pixels.empty());
        }
    }
}
