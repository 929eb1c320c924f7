// The show at other picture sizes than its 640x480 design: the frame tool's
// pictures of every scene at 1280x960, area-averaged down to 640x480, agree
// with its 640x480 pictures (nothing misplaced, missing or drawn at the
// wrong size); the ES path scales the same way; lines widen with the
// picture's height; text drawn at 1080 lines is sharper than the 640x480
// picture scaled up; bad sizes are refused in one line.
#include "support/FrameRun.h"
#include "support/GlContext.h"

#include "platform/sdl/Display.h"
#include "render/PictureScale.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

using testsupport::Agreement;
using testsupport::areaAverage;
using testsupport::compare;
using testsupport::Picture;
using testsupport::readPngFile;

namespace {

// Under the sanitizers llvmpipe draws on one thread and everything runs
// several times slower: the runs take a coarser time step (the same for
// both sizes, so their pictures stay comparable) and one moment a scene.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
const std::string kStep = " --step 0.1";
#else
constexpr bool kSanitized = false;
const std::string kStep = "";
#endif

// "Close". At 640x480 a one-pixel line drawn at twice the resolution lands
// two rows that may straddle the averaged blocks: half its light in each of
// two rows, a difference of half its level along every thin line (up to 12 %
// of the pixels of the bugs' dense swarm). Compared once more averaged to
// 320x240, that phase is gone while a misplaced, missing or wrongly sized
// part still shows whole; there the limits are a mean of 3 levels and 6 % of
// pixels off by more than 24 (the plane's dense additive lines, which clamp
// where more of them overlap, reach 5.3 %). At 640x480 the mean stays
// within 6 levels.
constexpr double kMostMeanLevels = 3.0;
constexpr double kMostFarShare = 0.06;
constexpr double kMostMeanLevelsAt640 = 6.0;

struct Moments {
    const char* name;
    int scene;
    std::vector<const char*> times; // as the frame tool names its pictures
};

void PrintTo(const Moments& m, std::ostream* out)
{
    *out << m.name;
}

// The benchmark moments of every scene: its heaviest frames and its looks.
const Moments kMoments[] = {
    {"Intro", 0, {"2.000", "8.000", "14.000"}},
    {"Plane", 1, {"18.000", "24.000"}},
    {"LineCube", 2, {"31.500", "40.000"}},
    {"Tunnel", 3, {"50.000", "54.050"}},
    {"Greets", 4, {"62.000", "68.317"}},
    {"Credits", 5, {"80.000", "90.550"}},
    {"Bugs", 6, {"106.000", "121.600", "139.000"}},
    {"End", 7, {"152.000", "157.567", "170.000"}},
};

std::string timeList(const std::vector<const char*>& times)
{
    std::string list;
    for (const char* t : times)
        list += std::string(list.empty() ? "" : ",") + t;
    return list;
}

class AtTwiceTheSize : public testing::TestWithParam<Moments> {};

TEST_P(AtTwiceTheSize, LooksAsAt640x480)
{
    Moments m = GetParam();
    if (kSanitized)
        m.times.resize(1);
    const std::string folder = testsupport::freshFolder(std::string("size-") + m.name);
    const std::string common = "--scene " + std::to_string(m.scene) + " --at " + timeList(m.times) + kStep;
    auto small = testsupport::runFrameTool(common + " --out " + folder + "/640");
    ASSERT_EQ(small.status, 0) << small.output;
    auto large = testsupport::runFrameTool(common + " --size 1280x960 --out " + folder + "/1280");
    ASSERT_EQ(large.status, 0) << large.output;
    for (const char* t : m.times) {
        SCOPED_TRACE(std::string(m.name) + " at " + t + " s");
        const Picture a = readPngFile(folder + "/640/" + t + ".png");
        const Picture b = readPngFile(folder + "/1280/" + t + ".png");
        ASSERT_EQ(a.width, 640);
        ASSERT_EQ(a.height, 480);
        ASSERT_EQ(b.width, 1280);
        ASSERT_EQ(b.height, 960);
        const Agreement at640 = compare(a, areaAverage(b, 2), 24);
        const Agreement at320 = compare(areaAverage(a, 2), areaAverage(b, 4), 24);
        std::printf("%s at %s s: 1280x960 averaged down against 640x480: at 640x480 mean %.2f levels, "
                    "%.2f %% of pixels off by more than 24; at 320x240 mean %.2f, %.2f %%\n",
                    m.name, t, at640.meanLevels, at640.farShare * 100, at320.meanLevels,
                    at320.farShare * 100);
        EXPECT_LE(at640.meanLevels, kMostMeanLevelsAt640);
        EXPECT_LE(at320.meanLevels, kMostMeanLevels);
        EXPECT_LE(at320.farShare, kMostFarShare);
    }
}

INSTANTIATE_TEST_SUITE_P(PictureSize, AtTwiceTheSize, testing::ValuesIn(kMoments),
                         [](const testing::TestParamInfo<Moments>& info) { return std::string(info.param.name); });

// The ES path draws what it is given: a scaled picture on it agrees with the
// desktop's at the same size as closely as at 640x480 (lines drawn as quads
// included).
TEST(PictureSize, TheEsPathScalesAsTheDesktopDoes)
{
    const std::string folder = testsupport::freshFolder("size-es");
    const std::string common = "--scene 0 --at 2.000,8.000 --size 1280x960" + kStep;
    auto desktop = testsupport::runFrameTool(common + " --out " + folder + "/desktop");
    ASSERT_EQ(desktop.status, 0) << desktop.output;
    setenv("QUORVEX_GL", "es3", 1);
    auto es = testsupport::runFrameTool(common + " --out " + folder + "/es");
    unsetenv("QUORVEX_GL");
    ASSERT_EQ(es.status, 0) << es.output;
    for (const char* t : {"2.000", "8.000"}) {
        SCOPED_TRACE(std::string("intro at ") + t + " s");
        const Picture a = readPngFile(folder + "/desktop/" + t + ".png");
        const Picture b = readPngFile(folder + "/es/" + t + ".png");
        ASSERT_EQ(b.width, 1280);
        ASSERT_EQ(b.height, 960);
        const Agreement agreement = compare(areaAverage(a, 2), areaAverage(b, 2), 24);
        EXPECT_LE(agreement.meanLevels, 2.0);
        EXPECT_LE(agreement.farShare, 0.01);
    }
}

// Rows of the picture's column x that are lit, read from the bound picture.
int litRows(int width, int height, int x)
{
    std::vector<unsigned char> column(size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<unsigned char> all(size_t(width) * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
    int lit = 0;
    for (int y = 0; y < height; ++y)
        lit += all[(size_t(y) * width + x) * 4] > 127;
    return lit;
}

class PictureSizeGl : public testsupport::GlTest {
protected:
    void TearDown() override
    {
        platform::setPictureSize(640, 480);
        GlTest::TearDown();
    }
};

// A line the design draws 4 px wide is 4 px at 480 lines and 9 px at 1080
// (4 x 1080 / 480), drawn in the design's 640x480 coordinates either way.
TEST_F(PictureSizeGl, LinesWidenWithThePicturesHeight)
{
    const struct {
        int width, height, rows;
    } cases[] = {{640, 480, 4}, {1440, 1080, 9}, {1280, 960, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ASSERT_TRUE(platform::setPictureSize(c.width, c.height));
        ASSERT_EQ(platform::pictureSize().width, c.width);
        ASSERT_EQ(platform::pictureSize().height, c.height);
        platform::bindPictureTarget();
        glViewport(0, 0, c.width, c.height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 640, 480, 0, 0, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glColor4f(1, 1, 1, 1);
        render::setLineWidth(4);
        glBegin(GL_LINES);
        glVertex2f(100, 240);
        glVertex2f(540, 240);
        glEnd();
        render::setLineWidth(1);
        EXPECT_EQ(litRows(c.width, c.height, c.width / 2), c.rows);
    }
}

// The picture's size asked for is brought to the largest 4:3 one with even
// sides within it.
TEST(PictureSize, TheLargest4To3PictureThatFits)
{
    const struct {
        int width, height, pictureWidth, pictureHeight;
    } cases[] = {{1920, 1080, 1440, 1080}, {1280, 720, 960, 720}, {1024, 768, 1024, 768},
                 {1000, 500, 664, 498},    {800, 480, 640, 480},  {3840, 2160, 2880, 2160},
                 {2, 2, 8, 6}};
    for (const auto& c : cases) {
        const platform::PictureSize size = platform::largestPictureIn(c.width, c.height);
        EXPECT_EQ(size.width, c.pictureWidth) << c.width << "x" << c.height;
        EXPECT_EQ(size.height, c.pictureHeight) << c.width << "x" << c.height;
    }
}

// The picture scaled up to the size of another, bilinear (what showing the
// 640x480 picture full screen does).
Picture scaledUp(const Picture& small, int width, int height)
{
    Picture big;
    big.width = width;
    big.height = height;
    big.rgba.resize(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const double sy = std::clamp((y + 0.5) * small.height / height - 0.5, 0.0, small.height - 1.0);
        const int y0 = int(sy), y1 = std::min(y0 + 1, small.height - 1);
        const double fy = sy - y0;
        for (int x = 0; x < width; ++x) {
            const double sx = std::clamp((x + 0.5) * small.width / width - 0.5, 0.0, small.width - 1.0);
            const int x0 = int(sx), x1 = std::min(x0 + 1, small.width - 1);
            const double fx = sx - x0;
            for (int c = 0; c < 4; ++c) {
                auto at = [&](int px, int py) { return small.rgba[(size_t(py) * small.width + px) * 4 + c]; };
                const double v = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
                                 (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
                big.rgba[(size_t(y) * width + x) * 4 + c] = static_cast<unsigned char>(std::lround(v));
            }
        }
    }
    return big;
}

// Edge contrast: the mean of the largest neighbour differences over the
// steepest 2 % of the picture's pixels (its edges: a mostly black picture
// has few).
double edgeContrast(const Picture& p)
{
    std::vector<int> gradients;
    for (int y = 0; y + 1 < p.height; ++y)
        for (int x = 0; x + 1 < p.width; ++x) {
            auto level = [&](int px, int py) {
                const unsigned char* q = &p.rgba[(size_t(py) * p.width + px) * 4];
                return (q[0] + q[1] + q[2]) / 3;
            };
            gradients.push_back(std::max(std::abs(level(x + 1, y) - level(x, y)),
                                         std::abs(level(x, y + 1) - level(x, y))));
        }
    std::sort(gradients.begin(), gradients.end(), std::greater<int>());
    const size_t steepest = gradients.size() / 50;
    double sum = 0;
    for (size_t i = 0; i < steepest; ++i)
        sum += gradients[i];
    return steepest ? sum / steepest : 0;
}

// The show's text is drawn from vector sources: the intro's two 3D words
// (2 s) and its "TAMO" text model (8 s), meshes drawn as lines. At 1440x1080
// their edges are sharper than those of the 640x480 picture scaled up to
// 1440x1080. (The greets' and credits' names are JPEG images: scaled
// smoothly, they cannot be sharper.)
TEST(PictureSize, TextIsSharperDrawnAt1080ThanScaledUp)
{
    const std::string folder = testsupport::freshFolder("size-text");
    const std::string common = std::string("--scene 0 --at 2.000,8.000") + kStep;
    auto small = testsupport::runFrameTool(common + " --out " + folder + "/640");
    ASSERT_EQ(small.status, 0) << small.output;
    auto large = testsupport::runFrameTool(common + " --size 1440x1080 --out " + folder + "/1440");
    ASSERT_EQ(large.status, 0) << large.output;
    for (const char* t : {"2.000", "8.000"}) {
        SCOPED_TRACE(std::string("intro at ") + t + " s");
        const Picture drawn = readPngFile(folder + "/1440/" + t + ".png");
        ASSERT_EQ(drawn.width, 1440);
        ASSERT_EQ(drawn.height, 1080);
        const Picture enlarged = scaledUp(readPngFile(folder + "/640/" + t + ".png"), 1440, 1080);
        const double sharp = edgeContrast(drawn), soft = edgeContrast(enlarged);
        std::printf("intro at %s s: edge contrast %.1f drawn at 1440x1080, %.1f for 640x480 scaled up\n", t,
                    sharp, soft);
        // Measured: 137.1 against 65.3 (2 s), 47.7 against 26.2 (8 s).
        EXPECT_GT(sharp, soft * 1.3);
    }
}

// A size the picture cannot have is refused in one line, with status 2.
TEST(PictureSize, TheFrameToolRefusesABadSize)
{
    for (const char* size : {"1920x1080", "1440", "x1080", "0x0", "644x483", "-640x480", "640x480x2",
                             "99999x74999", "1440X1080", "20480x15360"}) {
        SCOPED_TRACE(size);
        auto run = testsupport::runFrameTool(std::string("--size ") + size + " --at 1");
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.output.find("--size needs a size WxH of the 4:3 shape with even sides"), std::string::npos)
            << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    }
}

} // namespace
