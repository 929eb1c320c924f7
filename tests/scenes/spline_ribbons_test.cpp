// spline_ribbons_test.cpp -- the ribbons' curves and their draws, the cube
// projection, the stroke samples and the green glowing picture.
#include "model/Random.h"
#include "scenes/SplineRibbons.h"
#include "support/GlContext.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

void expectVecNear(const Vec3& got, const Vec3& expected, float tolerance, const std::string& what)
{
    EXPECT_NEAR(got.x, expected.x, tolerance) << what;
    EXPECT_NEAR(got.y, expected.y, tolerance) << what;
    EXPECT_NEAR(got.z, expected.z, tolerance) << what;
}

// One set of ribbons per test process: building them draws from the
// program's random sequence.
SplineRibbons& ribbons()
{
    static std::unique_ptr<SplineRibbons> shared = std::make_unique<SplineRibbons>();
    return *shared;
}

} // namespace

TEST(SplineRibbons, CurvesTake22DrawsEachAndCloseOnTheirFirstPoints)
{
    RandomSequence before = programRandom();
    testing::internal::CaptureStdout();
    SplineRibbons built;
    const std::string out = testing::internal::GetCapturedStdout();

    for (int i = 0; i < 200 * 22; ++i)
        before.next();
    EXPECT_EQ(programRandom().next(), before.next()) << "200 curves of 22 draws";

    std::string expected;
    for (int i = 0; i < 200; i += 10)
        expected += "completed spline " + std::to_string(i) + "\n";
    EXPECT_EQ(out, expected);

    for (int i = 0; i < SplineRibbons::curveCount; ++i) {
        const ClosedBSpline& curve = built.curves[i];
        ASSERT_EQ(curve.pointCount(), 14);
        // The four repeated points make parameters 10..11 retrace 0..1, and
        // every control point lies on the sphere of radius 10, so the curve
        // stays inside it.
        for (float u : {0.0f, 0.5f, 0.99f})
            expectVecNear(curve.pointAt(10 + u), curve.pointAt(u), 1e-4f, "curve " + std::to_string(i));
        for (float u = 0; u < 14; u += 0.25f) {
            const Vec3 p = curve.pointAt(u);
            EXPECT_LE(std::sqrt(vecDot(p, p)), 10.0001f) << "curve " << i << " u " << u;
        }
    }
}

// The effect's three edge cases: the axis-aligned cube's projection, the
// origin, and the strokes at x = 0.
TEST(SplineRibbons, EdgeCases)
{
    SplineRibbons& r = ribbons();
    r.setCubeAngle(0);
    const struct {
        Vec3 p, expected;
        const char* what;
    } projections[] = {
        {{1, 2, 3}, {-11.0f / 3, -22.0f / 3, -11}, "axis-aligned cube, on the face z = -11"},
        {{0, 0, 0}, {0, 0, 0}, "the origin stays"},
        {{-4, 0, 0}, {11, 0, 0}, "straight through the centre"},
    };
    for (const auto& c : projections)
        expectVecNear(r.projectToCube(c.p), c.expected, 1e-4f, c.what);

    // At x = 0: fx = fy = 0.5, fz = 1, the head at curve parameter 2 and
    // each sample 1/16 further back.
    Vec3 samples[SplineRibbons::sampleCount];
    for (int i : {0, 57, 199}) {
        r.strokeAt(i, 0, samples);
        for (int k = 0; k < SplineRibbons::sampleCount; ++k) {
            const Vec3 p = r.curves[i].pointAt(2 - k * 0.0625f);
            const Vec3 b = r.projectToCube(p);
            expectVecNear(samples[k], {(p.x + b.x) / 2, (p.y + b.y) / 2, p.z}, 1e-4f,
                          "x = 0, curve " + std::to_string(i) + " sample " + std::to_string(k));
        }
    }
    // At x = pi/2 the x axis is fully on the curve.
    r.strokeAt(3, 1.570795f, samples);
    EXPECT_NEAR(samples[0].x, r.curves[3].pointAt((1.570795f + 1) * 2).x, 1e-4f);
}

// A turned cube: the result lies on the surface (on one face, inside all
// others) on the far side of the centre, on the line through p and the origin.
TEST(SplineRibbons, TurnedCubeProjectsOntoItsFarSide)
{
    SplineRibbons& r = ribbons();
    r.setCubeAngle(1.570795f); // a quarter turn keeps the faces on the axes
    expectVecNear(r.projectToCube({0, 0, 5}), {0, 0, -11}, 1e-4f, "quarter turn");
    r.setCubeAngle(0.7f);
    for (const Vec3& p : {Vec3{1, 2, 3}, Vec3{-7, 0.5f, 2}, Vec3{0, -9, -1}}) {
        const Vec3 q = r.projectToCube(p);
        float outermost = -1000;
        for (const CubePlane& plane : r.planes) {
            EXPECT_NEAR(std::sqrt(vecDot(plane.normal, plane.normal)), 1, 1e-5f);
            outermost = std::max(outermost, vecDot(plane.normal, q) - plane.distance);
        }
        EXPECT_NEAR(outermost, 0, 1e-3f);
        EXPECT_LT(vecDot(p, q), 0);
        const Vec3 c = vecCross(p, q);
        EXPECT_NEAR(vecDot(c, c), 0, 1e-2f);
    }
    r.setCubeAngle(0);
}

class SplineRibbonsPicture : public testsupport::GlTest {};

TEST_F(SplineRibbonsPicture, GreenGlowScaledByAlphaAndStateLeftClean)
{
    SplineRibbons& r = ribbons();
    r.setCubeAngle(0.3f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    gluPerspective(90, 640.0 / 480.0, 1, 100);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(0, 0, -25);

    auto greenSum = [](const std::vector<unsigned char>& picture, long& others) {
        long green = 0;
        others = 0;
        for (size_t i = 0; i < picture.size(); i += 4) {
            green += picture[i + 1];
            others += picture[i] + picture[i + 2];
        }
        return green;
    };

    long others = 0;
    r.alpha = 1;
    r.render(0.8f);
    const long full = greenSum(testsupport::readPicture(), others);
    EXPECT_EQ(others, 0) << "only green";
    EXPECT_GT(full, 640L * 480 * 4) << "a swarm of strokes";

    glClear(GL_COLOR_BUFFER_BIT);
    r.alpha = 0.25f;
    r.render(0.8f);
    const long quarter = greenSum(testsupport::readPicture(), others);
    EXPECT_GT(quarter, 0);
    EXPECT_LT(quarter, full / 2) << "alpha dims the strokes";

    // A new cube angle moves the strokes, even at the same x.
    glClear(GL_COLOR_BUFFER_BIT);
    r.alpha = 1;
    const auto turnedBefore = (r.render(0.8f), testsupport::readPicture());
    r.setCubeAngle(1.3f);
    glClear(GL_COLOR_BUFFER_BIT);
    r.render(0.8f);
    EXPECT_NE(testsupport::readPicture(), turnedBefore) << "the strokes follow the cube";
    r.setCubeAngle(0.3f);

    glClear(GL_COLOR_BUFFER_BIT);
    r.alpha = 0;
    r.render(0.8f);
    EXPECT_EQ(greenSum(testsupport::readPicture(), others), 0) << "alpha 0 draws nothing";

    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 1);
}
