// fractal_terrain_test.cpp -- the terrain's draws from the random sequence,
// its seamless short edges, the per-cell ground height with its wrap and
// clamps, and the three lattice copies on the screen.
#include "model/Random.h"
#include "scenes/FractalTerrain.h"
#include "support/GlContext.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

class FractalTerrainTest : public testsupport::GlTest {
protected:
    static void SetUpTestSuite()
    {
        GlTest::SetUpTestSuite();
        before = new RandomSequence(programRandom());
        terrain = new FractalTerrain(nullptr);
    }
    static void TearDownTestSuite()
    {
        delete terrain;
        delete before;
    }
    static RandomSequence* before; // the program's sequence just before construction
    static FractalTerrain* terrain;
};
RandomSequence* FractalTerrainTest::before = nullptr;
FractalTerrain* FractalTerrainTest::terrain = nullptr;

TEST_F(FractalTerrainTest, DrawsOneValuePerPointThatIsNotASeed)
{
    RandomSequence expected = *before;
    for (int n = 0; n < 65 * 129 - 25; ++n)
        expected.next();
    EXPECT_EQ(programRandom().next(), expected.next());
}

TEST_F(FractalTerrainTest, GridSeedsAndSeam)
{
    const FractalTerrain& t = *terrain;
    ASSERT_EQ(t.points.size(), 65u * 129u);
    ASSERT_EQ(t.cells.size(), 64u * 128u);
    EXPECT_EQ(t.heightMin, 0);
    EXPECT_GT(t.heightMax, 0);

    float lowest = 1e30f, highest = -1e30f;
    for (int i = 0; i <= 128; ++i)
        for (int j = 0; j <= 64; ++j) {
            const Vec3& p = t.point(j, i);
            ASSERT_EQ(p.x, -16 + 0.5f * j);
            ASSERT_EQ(p.z, -64 + float(i));
            lowest = std::min(lowest, p.y);
            highest = std::max(highest, p.y);
        }
    EXPECT_GE(lowest, 0);
    EXPECT_GT(highest - lowest, 1); // a landscape, not a plane

    // Every seed ends at the same height, 8 less the lowest displaced one.
    const float seed = t.point(0, 0).y;
    for (int i = 0; i <= 128; i += 32)
        for (int j = 0; j <= 64; j += 16)
            EXPECT_EQ(t.point(j, i).y, seed) << j << "," << i;

    // The short edges agree, so copies laid end to end join.
    for (int j = 0; j <= 64; ++j)
        EXPECT_EQ(t.point(j, 0).y, t.point(j, 128).y) << j;

    for (const FractalTerrain::Cell& c : t.cells) {
        EXPECT_NEAR(vecDot(c.normal, c.normal), 1, 1e-5);
        EXPECT_GT(c.normal.y, 0);
    }
}

TEST_F(FractalTerrainTest, HeightIsTheCellAverageRepeatingAlongZAndClampedOutside)
{
    const FractalTerrain& t = *terrain;
    // At every grid point that starts a cell, the ground is that cell's
    // average height, and again 128 and 256 units further along.
    for (int i = 0; i < 128; ++i)
        for (int j = 0; j < 64; ++j) {
            const Vec3& p = t.point(j, i);
            const float mean =
                (p.y + t.point(j + 1, i).y + t.point(j, i + 1).y + t.point(j + 1, i + 1).y) / 4;
            ASSERT_NEAR(t.cell(j, i).centre.y, mean, 1e-5) << j << "," << i;
            ASSERT_EQ(t.heightAt(p.x, p.z), t.cell(j, i).centre.y) << j << "," << i;
            ASSERT_EQ(t.heightAt(p.x + 0.4f, p.z + 128.9f), t.cell(j, i).centre.y) << j << "," << i;
            ASSERT_EQ(t.heightAt(p.x, p.z + 256), t.cell(j, i).centre.y) << j << "," << i;
        }

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float x, z;
        int j, i;
    } cases[] = {
        {-16, -64, 0, 0},      {15.9f, 63.9f, 63, 127}, {15.9f, 64, 63, 0},
        {0, 0, 32, 64},        {-0.01f, -0.01f, 31, 63}, {16, 10.5f, 63, 74},
        {-40, -200, 0, 0},     {300, 1e9f, 63, 64},     {5, -64.5f, 42, 0},
        {nan, nan, 0, 0},      {inf, -inf, 63, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.heightAt(c.x, c.z), t.cell(c.j, c.i).centre.y) << c.x << "," << c.z;
}

// Seen from straight above, the lattice fills the strip from z = -64 to 320
// three times over.
TEST_F(FractalTerrainTest, DrawsThreeCopiesEndToEnd)
{
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // x across the picture's height, z along its width.
    glOrtho(-64, 320, -16, 16, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(90, 1, 0, 0);  // look down the y axis
    glRotatef(90, 0, 1, 0);  // z to the right
    glColor4f(1, 1, 1, 1);
    EXPECT_EQ(terrain->render(0), 0);

    const auto picture = testsupport::readPicture();
    int lit[3] = {};
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (picture[(y * 640 + x) * 4] > 128)
                ++lit[std::min(2, x * 3 / 640)];
    for (int k = 0; k < 3; ++k)
        EXPECT_GT(lit[k], 640 * 480 / 3 / 4) << "copy " << k;
}

} // namespace
