// The offset-texture distortion on the real driver: a flat map redraws the
// picture unchanged, a constant map shifts it by the expected texels, the
// animated map keeps its rules, and its displacement on screen grows with
// 1 - damping from a shimmer to a shock wave.
#include "render/DsdtEffect.h"
#include "render/OffsetMap.h"
#include "support/GlContext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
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

} // namespace
