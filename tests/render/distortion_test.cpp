// The offset-texture distortion on the real driver: a flat map redraws the
// picture unchanged, a constant map shifts it by the expected texels, and
// the animated map keeps its rules.
#include "render/DsdtEffect.h"
#include "render/OffsetMap.h"
#include "support/GlContext.h"

#include <cmath>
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
        ConstantMap map(float(c.dx) / c.width, float(c.dy) / c.height);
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

} // namespace
