// The offset-texture distortion on the real driver: a flat map redraws the
// picture unchanged, a constant map shifts it by the expected texels, the
// animated map keeps its rules, and its displacement on screen grows with
// 1 - damping from a shimmer to a shock wave.
#include "render/DsdtEffect.h"
#include "render/OffsetMap.h"
#include "support/FrameRun.h"
#include "support/GlContext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using testsupport::GlTest;
using testsupport::readPicture;

// Every pixel different from its neighbours: (x mod 256, y mod 256, 128).
void drawPattern()
{
    std::vector<unsigned char> rgb(640 * 480 * 3);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            unsigned char* p = &rgb[(y * 640 + x) * 3];
            p[0] = static_cast<unsigned char>(x * 3);
            p[1] = static_cast<unsigned char>(y * 5);
            p[2] = static_cast<unsigned char>((x + y) & 255);
        }
    glWindowPos2i(0, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDrawPixels(640, 480, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
}

// One offset for the whole map.
class ConstantMap : public OffsetMap {
public:
    ConstantMap(float ds, float dt) : OffsetMap(8, 8), ds(ds), dt(dt) {}
    void regenerate(float) override
    {
        for (size_t k = 0; k < values.size(); k += 2) {
            values[k] = ds;
            values[k + 1] = dt;
        }
        upload();
    }
    float ds, dt;
};

// Picture pixel (x, y), y from the bottom, as RGB.
struct Rgb {
    int r, g, b;
};
Rgb at(const std::vector<unsigned char>& topDown, int x, int y)
{
    const unsigned char* p = &topDown[((479 - y) * 640 + x) * 4];
    return {p[0], p[1], p[2]};
}

TEST_F(GlTest, FlatOffsetMapRedrawsThePictureUnchanged)
{
    DsdtEffect effect(640, 480);
    EXPECT_TRUE(effect.rectangle);
    MessOffsetMap map(128, 128);
    map.damping = 1;
    effect.offsetMap = &map;
    drawPattern();
    std::vector<unsigned char> before = readPicture();
    glColor4f(1, 1, 1, 1);
    effect.render(0.7f);
    std::vector<unsigned char> after = readPicture();
    int mismatches = 0;
    for (size_t i = 0; i < before.size(); i += 4)
        for (int k = 0; k < 3; ++k)
            mismatches += before[i + k] != after[i + k];
    EXPECT_EQ(mismatches, 0);
}

TEST_F(GlTest, ConstantOffsetMapShiftsByTheExpectedTexels)
{
    struct Case {
        int width, height; // 640 × 480 uses the rectangle program and matrix
        int dx, dy;        // texels
    };
    const Case cases[] = {{640, 480, 8, 4}, {640, 480, -3, 0}, {512, 512, 16, -8}};
    for (const Case& c : cases) {
        DsdtEffect effect(c.width, c.height);
        // Map units: kDsdtPixelsPerMapUnit texels each, whichever program.
        ConstantMap map(c.dx / kDsdtPixelsPerMapUnit, c.dy / kDsdtPixelsPerMapUnit);
        effect.offsetMap = &map;
        glViewport(0, 0, c.width, c.height);
        drawPattern();
        std::vector<unsigned char> before = readPicture();
        glColor4f(1, 1, 1, 1);
        effect.render(0);
        std::vector<unsigned char> after = readPicture();
        glViewport(0, 0, 640, 480);
        // Each pixel now shows the one (dx, dy) away.
        for (int y : {40, 200, 300})
            for (int x : {30, 250, 400}) {
                Rgb got = at(after, x, y), want = at(before, x + c.dx, y + c.dy);
                EXPECT_EQ(got.r, want.r) << c.width << " at " << x << "," << y;
                EXPECT_EQ(got.g, want.g) << c.width << " at " << x << "," << y;
                EXPECT_EQ(got.b, want.b) << c.width << " at " << x << "," << y;
            }
    }
}

TEST_F(GlTest, DistortionProgramIsModulatedByTheColour)
{
    DsdtEffect effect(640, 480);
    ConstantMap map(0, 0);
    effect.offsetMap = &map;
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
    glColor4f(0.5f, 0.25f, 1, 1);
    effect.render(0);
    glColor4f(1, 1, 1, 1);
    Rgb p = at(readPicture(), 320, 240);
    EXPECT_NEAR(p.r, 128, 1);
    EXPECT_NEAR(p.g, 64, 1);
    EXPECT_EQ(p.b, 255);
}

TEST_F(GlTest, MessOffsetMapRules)
{
    MessOffsetMap map(128, 128);
    map.damping = 0;
    map.jitter = 0;
    map.regenerate(0);
    // A = 2π (with 3.14159) at t = 0: offsets within [0, 6.28318].
    float lo = 1e9f, hi = -1e9f;
    for (float v : map.values) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_GE(lo, 0.0f);
    EXPECT_LE(hi, 6.2832f);
    EXPECT_GT(hi, 6.0f);
    // The last column's horizontal offset is 0 on every row.
    for (int j = 0; j < 128; ++j)
        EXPECT_EQ(map.values[(j * 128 + 127) * 2], 0.0f) << j;
    // The carried V crosses rows: row 1 column 0 starts from row 0's last V.
    const float y1 = -1 + 2.0f / 127;
    const float v = map.values[(0 * 128 + 127) * 2 + 1];
    const float ring = std::sqrt(v * v + y1 * y1) / 1.4142135f * 3.14159f;
    const float a = float(2.0f * (0 + std::cos(0.0f)) * 3.14159);
    EXPECT_NEAR(map.values[(1 * 128) * 2], (std::cos(ring) + 1) / 2 * a, 1e-4);
    // Damping 1 flattens everything.
    map.damping = 1;
    map.regenerate(3);
    for (float value : map.values)
        ASSERT_EQ(value, 0.0f);
}

// Pixel x encoded so that a linear blend of neighbours decodes to the
// position in between: R = 4x mod 256 (a quarter pixel a level), B = 25 per
// block of 64 pixels.
void drawPositionPattern()
{
    std::vector<unsigned char> rgb(640 * 480 * 3);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            unsigned char* p = &rgb[(y * 640 + x) * 3];
            p[0] = static_cast<unsigned char>((4 * x) & 255);
            p[1] = 0;
            p[2] = static_cast<unsigned char>(25 * (x / 64));
        }
    glWindowPos2i(0, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDrawPixels(640, 480, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
}

// The largest horizontal shift in pixels between the position pattern and
// the picture drawn from it. A blend across a block edge rounds B coarsely:
// only sources at least 3 px inside a block count.
float largestHorizontalShift(const std::vector<unsigned char>& topDown)
{
    float largest = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const Rgb p = at(topDown, x, y);
            if (p.b % 25 != 0 || p.r < 12 || p.r > 240)
                continue;
            const float source = p.r / 4.0f + 64.0f * p.b / 25.0f;
            largest = std::max(largest, std::fabs(source - x));
        }
    return largest;
}

// The shared map at t = 0 without jitter has A = 2π: U runs over [0, 2π]
// (the last column is 0), drawn about its middle π, so the largest shift is
// 4 px · π · (1 - damping). The show's jitter lets A reach 4π, twice this.
TEST_F(GlTest, LargestDisplacementGrowsWithOneMinusDamping)
{
    struct Case {
        float damping;
        float pixels; // largest horizontal shift
    } const cases[] = {
        {1.0f, 0.0f},   // flat
        {0.9f, 1.26f},  // the end screens' shimmer (2.5 px at A = 4π)
        {0.5f, 6.28f},  // the distorted views
        {0.0f, 12.57f}, // "full": the tunnel from beat 28
        {-3.5f, 56.5f}, // the tunnel's first flash, stronger than full
    };
    DsdtEffect effect(640, 480);
    MessOffsetMap map(128, 128);
    effect.offsetMap = &map;
    for (const Case& c : cases) {
        map.damping = c.damping;
        map.jitter = 0;
        drawPositionPattern();
        glColor4f(1, 1, 1, 1);
        effect.render(0);
        EXPECT_NEAR(largestHorizontalShift(readPicture()), c.pixels, 0.3f + 0.03f * c.pixels)
            << "damping " << c.damping;
    }
}

// A picture with features of the size the grabbed scenes show: squares of
// 40 px, rings 6 px wide every 20 px and a soft gradient, grey levels.
void drawScenery()
{
    std::vector<unsigned char> rgb(640 * 480 * 3);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const float r = std::hypot(x - 320.0f, y - 240.0f);
            int v = ((x / 40 + y / 40) & 1) ? 160 : 40;
            if (std::fmod(r, 20.0f) < 6 && r < 200)
                v = 255;
            v = std::min(255, v + x / 16);
            unsigned char* p = &rgb[(y * 640 + x) * 3];
            p[0] = p[1] = p[2] = static_cast<unsigned char>(v);
        }
    glWindowPos2i(0, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDrawPixels(640, 480, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
}

// Normalised cross-correlation of the red channels of two pictures: 1 for
// the same picture, about 0 for unrelated ones.
double correlation(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    double ma = 0, mb = 0;
    const size_t n = a.size() / 4;
    for (size_t i = 0; i < a.size(); i += 4) {
        ma += a[i];
        mb += b[i];
    }
    ma /= n;
    mb /= n;
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

// The distorted picture stays close to the original: a shimmer at 0.9,
// waves at 0.5, a strong but recognisable shock at 0. Each at the largest
// amplitude the show's jitter reaches, A = 4π: the same offsets as A = 2π
// (no jitter, cos 5t = 1) with twice 1 - damping.
TEST_F(GlTest, DistortedPictureStaysCloseToTheOriginal)
{
    struct Case {
        float damping; // in the show, at A = 4π
        double least;  // correlation with the undistorted picture
    } const cases[] = {{0.9f, 0.75}, {0.5f, 0.3}, {0.0f, 0.15}};
    DsdtEffect effect(640, 480);
    MessOffsetMap map(128, 128);
    effect.offsetMap = &map;
    map.jitter = 0;
    for (const Case& c : cases)
        for (float t : {0.0f, 1.2566371f, 2.5132742f}) {
            map.damping = 1 - 2 * (1 - c.damping);
            drawScenery();
            std::vector<unsigned char> before = readPicture();
            glColor4f(1, 1, 1, 1);
            effect.render(t);
            const double r = correlation(before, readPicture());
            std::printf("damping %.1f t %.2f: correlation %.3f\n", c.damping, t, r);
            EXPECT_GE(r, c.least) << "damping " << c.damping << " t " << t;
        }
}


// Mean difference of grey levels between horizontal neighbours: how much
// fine grain a picture has. Speckle multiplies it; moving coherent regions
// keeps it near the undistorted picture's.
double grain(const std::vector<unsigned char>& rgba, int width, int height)
{
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x + 1 < width; ++x) {
            const unsigned char* p = &rgba[(size_t(y) * width + x) * 4];
            const int a = p[0] + p[1] + p[2], b = p[4] + p[5] + p[6];
            sum += std::abs(a - b) / 3.0;
        }
    return sum / (double(width - 1) * height);
}

// A map that sends what it is given: another map's values and centre, with
// no low-pass, as the map is drawn for the haze.
class CopiedMap : public OffsetMap {
public:
    explicit CopiedMap(const OffsetMap& from) : OffsetMap(from.width, from.height)
    {
        values = from.values;
        centre[0] = from.centre[0];
        centre[1] = from.centre[1];
    }
    void regenerate(float) override { upload(); }
};

// The haze (largest shift within 3 px: damping 0.9 even at the show's widest
// amplitude) keeps its grain texel by texel: the picture is the one drawn
// from the offsets as they are. Stronger maps move coherent regions: at
// "full" strength and at a flash's strength the picture keeps about the
// grain of the undistorted one, where per-texel offsets shift every 5 x 4
// pixel block its own way, a speckle of several times the grain.
TEST_F(GlTest, HazeKeepsItsGrainAndStrongMapsMoveRegions)
{
    DsdtEffect effect(640, 480);
    MessOffsetMap map(128, 128);
    effect.offsetMap = &map;
    map.jitter = 0;
    for (float t : {0.0f, 1.2566371f}) {
        // A = 4π·(cos 5t)/2 at these t: damping 0.95 gives the 0.9 haze of A = 4π.
        map.damping = 0.95f;
        drawScenery();
        glColor4f(1, 1, 1, 1);
        effect.render(t);
        EXPECT_EQ(map.lowPass, 0) << t;
        const std::vector<unsigned char> haze = readPicture();
        CopiedMap same(map);
        effect.offsetMap = &same;
        drawScenery();
        effect.render(t);
        effect.offsetMap = &map;
        const std::vector<unsigned char> raw = readPicture();
        int differing = 0;
        for (size_t i = 0; i < haze.size(); ++i)
            differing += haze[i] != raw[i];
        EXPECT_EQ(differing, 0) << t;
    }

    drawScenery();
    const double plain = grain(readPicture(), 640, 480);
    for (float damping : {0.0f, -1.0f, -3.5f})
        for (float t : {0.0f, 0.4f, 2.5132742f}) {
            map.damping = damping;
            drawScenery();
            glColor4f(1, 1, 1, 1);
            effect.render(t);
            const double g = grain(readPicture(), 640, 480);
            std::printf("damping %.1f t %.2f: grain %.2f (undistorted %.2f)\n", damping, t, g, plain);
            EXPECT_LT(g, 1.5 * plain) << "damping " << damping << " t " << t;
        }
}

// The grain of the show's own pictures at the given times.
std::vector<double> showGrain(const std::string& scene, const std::vector<double>& times)
{
    std::string list;
    for (double t : times) {
        char at[16];
        std::snprintf(at, sizeof at, "%.3f", t);
        list += (list.empty() ? "" : ",") + std::string(at);
    }
    const std::string folder = testsupport::freshFolder("flash-" + scene);
    const auto run = testsupport::runFrameTool("--scene " + scene + " --at " + list + " --out " + folder);
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<double> grains;
    for (double t : times) {
        char name[32];
        std::snprintf(name, sizeof name, "/%.3f.png", t);
        const auto picture = testsupport::readPngFile(folder + name);
        EXPECT_EQ(picture.width, 640) << name;
        grains.push_back(picture.width == 640 ? grain(picture.rgba, 640, 480) : 0);
    }
    return grains;
}

// The show's flashes, a distortion stronger than full (the tunnel's first
// white flashes, 47.78..48.27 s) and the end scene's one-beat flash
// (160.86..161.10 s): every frame of the flash keeps the grain of the frames
// just before and after it, within half as much again, instead of turning
// to speckle.
TEST(DistortionFrames, FlashesKeepTheGrainOfTheFramesAround)
{
    struct Flash {
        const char* scene;
        std::vector<double> before, during, after;
    } const flashes[] = {
        {"3", {47.50, 47.60, 47.70}, {47.80, 47.86, 47.92, 48.00, 48.06, 48.12, 48.20, 48.26}, {48.30, 48.40, 48.50}},
        {"7", {160.70, 160.76, 160.82}, {160.90, 160.96, 161.00, 161.04, 161.08}, {161.14, 161.20, 161.26}},
    };
    for (const Flash& f : flashes) {
        std::vector<double> times = f.before;
        times.insert(times.end(), f.during.begin(), f.during.end());
        times.insert(times.end(), f.after.begin(), f.after.end());
        const std::vector<double> g = showGrain(f.scene, times);
        ASSERT_EQ(g.size(), times.size());
        double before = 0, after = 0;
        for (size_t k = 0; k < f.before.size(); ++k)
            before += g[k] / f.before.size();
        for (size_t k = 0; k < f.after.size(); ++k)
            after += g[times.size() - f.after.size() + k] / f.after.size();
        const double around = std::max(before, after);
        for (size_t k = 0; k < f.during.size(); ++k)
            EXPECT_LT(g[f.before.size() + k], 1.5 * around)
                << "at " << f.during[k] << " s (grain around the flash " << before << " and " << after << ")";
    }
}

} // namespace
