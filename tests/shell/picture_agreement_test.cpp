// Pixel agreement over benchmark moments: the frame tool's pictures of the
// intro, plane, greets and bugs scenes against reference pictures made from
// the code before the speed work (flushes, warm-ups, lattice parts), which
// promises the same picture. The references are the frame tool's pictures at
// half size (2 x 2 means), made with
//   quorvex-frames --scene N --at T --out DIR
//   convert DIR/T.png -alpha off -scale 50% -strip tests/shell/reference/T.png
// "The same" allows what a driver's rounding may move: a mean difference of
// at most one level, and at most 0.5 % of pixels off by more than 8 levels.
#include "support/FrameRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using testsupport::Agreement;
using testsupport::areaAverage;
using testsupport::compare;
using testsupport::Picture;
using testsupport::readPngFile;

namespace {

struct Moments {
    int scene;
    std::vector<const char*> times; // as the frame tool names its pictures
};

// Moments of the scenes whose look the speed work keeps: the words and the
// logo of the intro, the plane over its landscape, the greets' rings and
// cards with the inset, and the swarm on the terrain with and without fog.
const Moments kMoments[] = {
    {0, {"2.000", "8.000", "14.000"}},
    {1, {"18.000"}},
    {4, {"62.000", "66.500"}},
    {6, {"106.000", "121.600"}},
};

TEST(PictureAgreement, BenchmarkMomentsLookAsTheyDidBeforeTheSpeedWork)
{
    for (const Moments& moments : kMoments) {
        std::string list;
        for (const char* t : moments.times)
            list += std::string(list.empty() ? "" : ",") + t;
        const std::string folder = testsupport::freshFolder("agreement-" + std::to_string(moments.scene));
        auto run = testsupport::runFrameTool("--scene " + std::to_string(moments.scene) + " --at " +
                                             list + " --out " + folder);
        EXPECT_EQ(run.status, 0) << run.output;
        for (const char* t : moments.times) {
            SCOPED_TRACE(std::string("scene ") + std::to_string(moments.scene) + " at " + t + " s");
            const Picture reference =
                readPngFile(std::string(QX_SOURCE_DIR) + "/tests/shell/reference/" + t + ".png");
            const Picture picture = readPngFile(folder + "/" + t + ".png");
            ASSERT_EQ(reference.width, 320);
            ASSERT_EQ(reference.height, 240);
            ASSERT_EQ(picture.width, 640);
            ASSERT_EQ(picture.height, 480);
            const Agreement a = compare(areaAverage(picture, 2), reference, 8);
            EXPECT_LE(a.meanLevels, 1.0);
            EXPECT_LE(a.farShare, 0.005);
        }
        std::system(("rm -rf '" + folder + "'").c_str());
    }
}

// The comparison itself: a picture agrees with itself, and one line of
// the picture turned white (a real change) is caught.
TEST(PictureAgreement, TheComparisonCatchesAChangedPicture)
{
    const Picture reference = readPngFile(std::string(QX_SOURCE_DIR) + "/tests/shell/reference/121.600.png");
    ASSERT_EQ(reference.width, 320);
    Agreement same = compare(reference, reference, 8);
    EXPECT_EQ(same.meanLevels, 0.0);
    EXPECT_EQ(same.farShare, 0.0);

    Picture changed = reference;
    for (int y = 100; y < 104; ++y)
        for (int x = 0; x < changed.width; ++x)
            for (int c = 0; c < 3; ++c)
                changed.rgba[(size_t(y) * changed.width + x) * 4 + c] = 255;
    EXPECT_GT(compare(changed, reference, 8).farShare, 0.005);

    Picture brighter = reference;
    for (unsigned char& v : brighter.rgba)
        v = static_cast<unsigned char>(std::min(255, v + 2));
    EXPECT_GT(compare(brighter, reference, 8).meanLevels, 1.0);
}

} // namespace
