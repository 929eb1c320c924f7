// The loading screen with the show's "tamoload.png" under the bar.
#include "support/GlContext.h"
#include "support/TestArchive.h"
#include "timeline/LoadingScreen.h"

#include <gtest/gtest.h>

namespace {

using LoadingPicture = testsupport::GlTest;

TEST_F(LoadingPicture, ShowsUnderTheBarWithTheStripLeftDark)
{
    testsupport::TestStore store(QX_BUILD_DIR "/bzed.qx7", builtInArchiveDirectory());
    ASSERT_TRUE(loadLoadingPicture(store));
    setLoadingProjection();
    drawLoadingBar(4.5f); // fills x 101 .. 323
    const auto picture = testsupport::readPicture();

    const auto bar = testsupport::pixelAt(picture, 200, 230);
    EXPECT_EQ(bar.r + bar.g + bar.b, 3 * 255);
    const auto rest = testsupport::pixelAt(picture, 400, 230); // the strip past the bar
    EXPECT_LT(rest.r + rest.g + rest.b, 30);

    // The picture is there, upright: green light in the title's rows, over
    // the top half only where the letters are.
    int greenTitle = 0, greenTop = 0;
    for (int x = 60; x < 560; ++x) {
        const auto p = testsupport::pixelAt(picture, x, 160);
        greenTitle += p.g > 150 && p.g > p.r && p.g > p.b;
        const auto q = testsupport::pixelAt(picture, x, 15);
        greenTop += q.g > 150;
    }
    EXPECT_GT(greenTitle, 60);
    EXPECT_LT(greenTop, 30);

    releaseLoadingPicture();
}

} // namespace
