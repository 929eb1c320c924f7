// tentacles_test.cpp -- the creature's sphere, rings and bends, the light's
// cycle, and the two drawing paths (processor and vertex program) giving
// the same picture.
//
// Relies on the show's archive in the build folder ("tentacle.vpc") and a
// real GL context.
#include "model/Mat4.h"
#include "registry/DemoResources.h"
#include "scenes/GeodesicShape.h"
#include "scenes/Tentacle.h"
#include "scenes/TentacleEffect.h"
#include "scenes/TentacleSet.h"
#include "platform/glext/NvidiaGl.h"
#include "support/GlContext.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <tuple>

namespace {

float length(const Vec3& v)
{
    return std::sqrt(vecDot(v, v));
}

TEST(GeodesicShape, OctahedronAndOneSubdivision)
{
    GeodesicShape shape;
    testing::internal::CaptureStdout();
    shape.subdivide(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "subdividing shape\nsimplifying shape\ncopying into shape\n");
    GeodesicShape octahedron;
    ASSERT_EQ(shape.pointCount(), 6);
    ASSERT_EQ(shape.triangleCount(), 8);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(length(vecSub(shape.points[i], octahedron.points[i])), 0) << i;
    for (int t = 0; t < 8; ++t)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(shape.triangles[t].index[k], octahedron.triangles[t].index[k]);

    testing::internal::CaptureStdout();
    shape.subdivide(1);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(shape.pointCount(), 18);
    ASSERT_EQ(shape.triangleCount(), 32);
    std::set<std::tuple<float, float, float>> distinct;
    for (const Vec3& p : shape.points) {
        EXPECT_NEAR(length(p), 1, 1e-6);
        distinct.insert({p.x, p.y, p.z});
    }
    EXPECT_EQ(distinct.size(), 18u);
    // Every triangle has three different corners, and every edge is shared
    // by exactly two triangles: a closed sphere.
    std::multiset<std::pair<unsigned, unsigned>> edges;
    for (const auto& t : shape.triangles) {
        for (int k = 0; k < 3; ++k) {
            const unsigned a = t.index[k], b = t.index[(k + 1) % 3];
            ASSERT_LT(a, 18u);
            ASSERT_NE(a, b);
            edges.insert({std::min(a, b), std::max(a, b)});
        }
    }
    for (const auto& e : edges)
        EXPECT_EQ(edges.count(e), 2u);
}

TEST(Tentacle, RingsTaperOutwardsAndFaceAway)
{
    GeodesicShape shape;
    testing::internal::CaptureStdout();
    shape.subdivide(1);
    testing::internal::GetCapturedStdout();
    for (const auto& t : shape.triangles) {
        const Vec3 a = shape.points[t.index[0]], b = shape.points[t.index[1]],
                   c = shape.points[t.index[2]];
        const Tentacle tentacle(a, b, c);
        const Vec3 g = vecScale(vecSet(a.x + b.x + c.x, a.y + b.y + c.y, a.z + b.z + c.z), 1.0f / 3);
        // Ring 0 is the triangle itself (its corners, maybe in the other winding).
        EXPECT_EQ(length(vecSub(tentacle.restPoints[0], a)), 0);
        const float b1 = length(vecSub(tentacle.restPoints[1], b)),
                    c1 = length(vecSub(tentacle.restPoints[1], c));
        EXPECT_TRUE(b1 == 0 || c1 == 0);
        // Each ring's winding faces away from the sphere's centre.
        for (int i = 0; i < Tentacle::kRings; ++i) {
            const Vec3* r = &tentacle.restPoints[3 * i];
            const Vec3 n = vecCross(vecSub(r[1], r[0]), vecSub(r[2], r[0]));
            EXPECT_GT(vecDot(n, g), 0) << "ring " << i;
        }
        // Ring 29: 1/30 of the size, centred at 1.06^29 times the centroid.
        const Vec3* last = &tentacle.restPoints[87];
        const Vec3 centre = vecScale(vecSet(last[0].x + last[1].x + last[2].x,
                                            last[0].y + last[1].y + last[2].y,
                                            last[0].z + last[1].z + last[2].z),
                                     1.0f / 3);
        EXPECT_NEAR(length(vecSub(centre, vecScale(g, std::pow(1.06f, 29.0f)))), 0, 1e-4);
        EXPECT_NEAR(length(vecSub(last[0], centre)), length(vecSub(a, g)) / 30, 1e-5);
    }
    ASSERT_EQ(Tentacle::quadIndices.size(), 348u);
    EXPECT_EQ(Tentacle::quadCount, 87);
    const unsigned segment1[12] = {3, 4, 7, 6, 4, 5, 8, 7, 5, 3, 6, 8};
    for (int q = 0; q < 12; ++q)
        EXPECT_EQ(Tentacle::quadIndices[12 + q], segment1[q]);
}

// Rz(r)·Ry(q)·Rx(p), compared with what GL's own rotations build.
TEST(Tentacle, EulerRotationIsZThenYThenX)
{
    testsupport::openGlContext();
    const float angles[][3] = {{0, 0, 0}, {0.3f, 0, 0}, {0, -1.2f, 0}, {0, 0, 2.5f},
                               {0.7f, -0.4f, 1.9f}, {-3.0f, 2.0f, -1.0f}};
    for (const auto& a : angles) {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(a[2] * 57.29578f, 0, 0, 1);
        glRotatef(a[1] * 57.29578f, 0, 1, 0);
        glRotatef(a[0] * 57.29578f, 1, 0, 0);
        float expected[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, expected);
        const Mat4 m = eulerRotation(a[0], a[1], a[2]);
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(m.m[k], expected[k], 1e-5) << a[0] << " " << a[1] << " " << a[2] << " [" << k << "]";
    }
    glLoadIdentity();
}

TEST(TentacleEffectLight, CycleOfIntensityAndCorner)
{
    // o = fmod(0.05·a², 4/3): intensity sin(9.42477·o), corner by thirds.
    const struct {
        float a;
        float intensity;
        int corner;
    } cases[] = {
        {0, 0, 0},                               // no light, no shadow map
        {std::sqrt(0.1f / 0.05f), 0.809f, 0},    // o = 0.1
        {std::sqrt(0.5f / 0.05f), -1.0f, 1},     // o = 0.5: negative, corner 1
        {std::sqrt(0.9f / 0.05f), 0.809f, 2},    // o = 0.9
        {std::sqrt(1.2f / 0.05f), -0.951f, 2},   // o = 1.2: corner 2 again, negative
        {std::sqrt(1.5f / 0.05f), 1.0f, 0},      // o = 1.5 - 4/3 = 0.1667
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(TentacleEffect::lightIntensityAt(c.a), c.intensity, 2e-3) << c.a;
        EXPECT_EQ(TentacleEffect::lightCornerAt(c.a), c.corner) << c.a;
        // The spot flares at every corner, whichever sign the intensity has,
        // over an ambient green that a line in shadow keeps.
        const float flare = std::fabs(c.intensity);
        EXPECT_NEAR(TentacleEffect::spotFlare(TentacleEffect::lightIntensityAt(c.a)), flare, 2e-3);
        EXPECT_NEAR(TentacleEffect::litGreen(TentacleEffect::lightIntensityAt(c.a)),
                    TentacleEffect::kAmbient + (1 - TentacleEffect::kAmbient) * flare, 2e-3);
    }
    EXPECT_EQ(TentacleEffect::lightIntensityAt(0), 0.0f);
    EXPECT_EQ(TentacleEffect::litGreen(0), TentacleEffect::kAmbient);
    EXPECT_EQ(TentacleEffect::litGreen(-1), 1.0f);
}

class TentacleSetTest : public testsupport::GlTest {
protected:
    static void SetUpTestSuite()
    {
        GlTest::SetUpTestSuite();
        resources = new DemoResources();
        testing::internal::CaptureStdout();
        set = new TentacleSet(resources);
        testing::internal::GetCapturedStdout();
        compileErrors = nvparse_get_errors()[0] != nullptr;
    }
    static void TearDownTestSuite()
    {
        delete set;
        delete resources;
    }

    enum class Path { cpu, card, segmentsOnCpu };

    // Lit-pixel mask of the creature drawn solid white at bend b: from the
    // processor bend, through the vertex program, or with the card path's
    // segments (each turned by its near ring) transformed here.
    static std::vector<bool> draw(Path path, float b)
    {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45, 1.3333333333333333, 0.1, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(3, 4, 12, 0, 0, 0, 0, 1, 0);
        glColor4f(1, 1, 1, 1);
        Tentacle::drawQuads = true;
        if (path == Path::cpu) {
            set->bendOnCpu(b);
            set->drawBent();
        } else if (path == Path::card) {
            set->bendOnCard(b);
            set->render(0);
        } else {
            set->bendOnCard(b);
            glBegin(GL_QUADS);
            for (const Tentacle& t : set->tentacles)
                for (int i = 0; i < Tentacle::kRings - 1; ++i)
                    for (int q = 0; q < 12; ++q) {
                        const Vec3 p = transformPoint(t.ringMatrices[i],
                                                      t.restPoints[Tentacle::quadIndices[12 * i + q]]);
                        glVertex3f(p.x, p.y, p.z);
                    }
            glEnd();
        }
        const auto picture = testsupport::readPicture();
        std::vector<bool> lit(640 * 480);
        for (size_t i = 0; i < lit.size(); ++i)
            lit[i] = picture[i * 4 + 1] > 128;
        return lit;
    }

    static void compare(const std::vector<bool>& a, const std::vector<bool>& b, int& lit, int& differing)
    {
        lit = differing = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            lit += a[i];
            differing += a[i] != b[i];
        }
    }

    static DemoResources* resources;
    static TentacleSet* set;
    static bool compileErrors;
};
DemoResources* TentacleSetTest::resources = nullptr;
TentacleSet* TentacleSetTest::set = nullptr;
bool TentacleSetTest::compileErrors = true;

TEST_F(TentacleSetTest, ThirtyTwoTentaclesAndAProgramThatCompiles)
{
    EXPECT_EQ(set->tentacles.size(), 32u);
    EXPECT_FALSE(compileErrors);
    EXPECT_TRUE(set->programReady);
    EXPECT_NE(Tentacle::program, 0u);
}

// With b = 0 every ring is turned about z by -1 radian, on both paths.
TEST_F(TentacleSetTest, BendAtZeroTurnsEveryRingAboutZByMinusOne)
{
    const Mat4 rz = eulerRotation(0, 0, -1);
    set->bendOnCard(0);
    set->bendOnCpu(0);
    for (const Tentacle& t : set->tentacles) {
        for (int i = 0; i < Tentacle::kRings; ++i)
            for (int k = 0; k < 16; ++k)
                ASSERT_NEAR(t.ringMatrices[i].m[k], rz.m[k], 1e-6);
        for (int j = 0; j < Tentacle::kPoints; ++j) {
            const Vec3 p = t.restPoints[j], q = t.bentPoints[j];
            ASSERT_NEAR(q.x, std::cos(-1.0f) * p.x - std::sin(-1.0f) * p.y, 1e-5);
            ASSERT_NEAR(q.y, std::sin(-1.0f) * p.x + std::cos(-1.0f) * p.y, 1e-5);
            ASSERT_NEAR(q.z, p.z, 1e-6);
        }
    }
}

// At b = pi both bends give every ring the same turn (k = 0 on both paths),
// so the processor and the vertex program must draw the same creature, up
// to rounding along the edges.
TEST_F(TentacleSetTest, BothPathsDrawTheSameCreature)
{
    int lit = 0, differing = 0;
    compare(draw(Path::cpu, 3.14159f), draw(Path::card, 3.14159f), lit, differing);
    ASSERT_GT(lit, 20000);
    EXPECT_LT(differing, lit / 100) << lit;
    compare(draw(Path::cpu, 3.14159f), draw(Path::card, 0), lit, differing);
    EXPECT_GT(differing, lit / 4) << "a bend the card path ignored would pass the check above";
}

// With a real coil (b = pi/3) the card path turns each segment by the
// matrix of its near ring: the program must draw what those matrices give.
TEST_F(TentacleSetTest, TheProgramTurnsEachSegmentByItsRingMatrix)
{
    int lit = 0, differing = 0;
    compare(draw(Path::segmentsOnCpu, 1.0471976f), draw(Path::card, 1.0471976f), lit, differing);
    ASSERT_GT(lit, 20000);
    EXPECT_LT(differing, lit / 100) << lit;
}

} // namespace
