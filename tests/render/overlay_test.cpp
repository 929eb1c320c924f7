// The overlay image: multiplied over the picture, jpg and png paths.
#include "ImageFile.h"
#include "render/COverlayImage.h"
#include "support/GlContext.h"
#include "support/TestArchive.h"

#include <cstdio>

namespace {

using testsupport::GlTest;
using testsupport::member;
using testsupport::pixelAt;
using testsupport::readPicture;
using testsupport::TestArchive;
using testsupport::TestStore;

// Left half grey 128, right half white; a black top row marks "up".
imagekit::Canvas mask(int width, int height)
{
    // Canvas row 0 is the top of the image. For a width of 640, columns 0 to 319 become grey and
    // 320 to 639 stay white.
    imagekit::Canvas c(width, height, imagekit::rgb8(255, 255, 255));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            c.at(x, y) = imagekit::rgb8(128, 128, 128);
    // Painted last so that the black row crosses both halves; painted earlier, the grey loop would
    // overwrite its left part.
    for (int x = 0; x < width; ++x)
        c.at(x, 0) = imagekit::rgb8(0, 0, 0);
    return c;
}

void fillPicture(float r, float g, float b)
{
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Puts the clear colour back to GL's default, so a later clear does not inherit the fill
    // colour.
    glClearColor(0, 0, 0, 0);
}

TEST_F(GlTest, OverlayMultipliesThePicture)
{
    TestArchive archive({member("mask.png", imagekit::encodePng(mask(640, 480), imagekit::PngFormat::Rgb))});
    TestStore store(archive);
    COverlayImage overlay("mask.png", &store);
    EXPECT_EQ(overlay.target, static_cast<GLenum>(GL_TEXTURE_RECTANGLE_NV));

    fillPicture(1, 0.5f, 0);
    glEnable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    // With these factors the result is source times destination. Grey 128/255 over a red of 1
    // gives about 128, and over a green of 0.5 about 64.
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    overlay.render(0);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    std::vector<unsigned char> picture = readPicture();
    EXPECT_NEAR(pixelAt(picture, 100, 240).r, 128, 1); // 1 × 0.5
    EXPECT_NEAR(pixelAt(picture, 100, 240).g, 64, 1);  // 0.5 × 0.5
    EXPECT_NEAR(pixelAt(picture, 500, 240).r, 255, 1); // × 1
    EXPECT_NEAR(pixelAt(picture, 500, 240).g, 128, 1);
    EXPECT_EQ(pixelAt(picture, 500, 0).r, 0) << "image row 0 is the top";
    EXPECT_NEAR(pixelAt(picture, 500, 479).r, 255, 1);
}

TEST_F(GlTest, OverlayJpegTakesItsOwnSizeAndTarget)
{
    TestArchive archive({member("small.jpg", imagekit::encodeJpeg(mask(64, 32), {95, false, false}))});
    TestStore store(archive);
    COverlayImage overlay("small.jpg", &store);
    EXPECT_EQ(overlay.width, 64);
    EXPECT_EQ(overlay.height, 32);
    EXPECT_EQ(overlay.target, static_cast<GLenum>(GL_TEXTURE_2D));
    // Blending is off here and the picture is black, so a pixel the quad does not reach stays 0.
    fillPicture(0, 0, 0);
    glColor4f(1, 1, 1, 1);
    overlay.render(0);
    std::vector<unsigned char> picture = readPicture();
    // Picture rows count from the top, so 479 - 16 is 16 rows above the bottom. Column 60 lies in
    // the white half, 32 to 63. The bound is 240 rather than 255 because JPEG is lossy.
    EXPECT_GT(pixelAt(picture, 60, 479 - 16).r, 240);      // inside the quad, white half
    EXPECT_EQ(pixelAt(picture, 70, 479 - 16).r, 0);        // beyond its 64 pixels
    EXPECT_EQ(pixelAt(picture, 60, 479 - 40).r, 0);        // above its 32 rows
}

TEST_F(GlTest, OverlayFailuresLoadNothing)
{
    TestArchive archive({member("other.txt", std::string("x"))});
    TestStore store(archive);
    testing::internal::CaptureStdout();
    COverlayImage missing("missing.jpg", &store);
    std::fflush(stdout);
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("COverlayImage encountered error loading missing.jpg\n"), std::string::npos)
        << said;
    // A name without a dot has no extension to tell jpg from png, and the size stays 0.
    COverlayImage noDot("tvmask2jpg", &store);
    EXPECT_EQ(noDot.width, 0);
    // Drawing an empty overlay is harmless.
    missing.render(0);
}

} // namespace
