// The closed cubic B-spline: start point, wrap-around, degenerate loops.
#include "curves/ClosedBSpline.h"

#include <gtest/gtest.h>

namespace {

// Checks a closed curve against blends worked out by hand, against its own values whole turns
// away, and on loops whose points all coincide. The tests build their curves through one helper
// that adds the points in list order, so a parameter's whole part can be read as a position in
// that list. Results are compared component by component within a tolerance, with a label naming
// the parameter that failed.
ClosedBSpline loop(std::initializer_list<Vec3> points)
{
    ClosedBSpline curve;
    for (const Vec3& p : points)
        curve.addPoint(p);
    return curve;
}

void expectVecNear(const Vec3& got, const Vec3& expected, float tolerance, const std::string& what)
{
    EXPECT_NEAR(got.x, expected.x, tolerance) << what;
    EXPECT_NEAR(got.y, expected.y, tolerance) << what;
    EXPECT_NEAR(got.z, expected.z, tolerance) << what;
}

} // namespace

TEST(ClosedBSpline, StartsNearTheSecondPointAndBlendsFourPoints)
{
    // For u = 0 the sums are x = (0 + 24 + 6) / 6 = 5 and y = (0 + 0 + 6) / 6 = 1, so the curve
    // passes near P1 without touching it.
    ClosedBSpline curve = loop({{0, 0, 0}, {6, 0, 0}, {6, 6, 0}, {0, 6, 12}, {-3, 3, 0}});
    // u = 0: (P0 + 4 P1 + P2) / 6.
    expectVecNear(curve.pointAt(0), {5, 1, 0}, 1e-5f, "u = 0");
    // u = 1.5 blends P1..P4 with weights 1/48, 23/48, 23/48, 1/48.
    Vec3 expected = {(6 + 23 * 6 + 0 - 3) / 48.0f, (23 * 6 + 23 * 6 + 3) / 48.0f, 23 * 12 / 48.0f};
    // The expected point is (2.9375, 5.8125, 5.75). P1 has no y and only P3 has a z, so those
    // terms are missing from the sums.
    expectVecNear(curve.pointAt(1.5f), expected, 1e-5f, "u = 1.5");
    // The closing segment u = 3 blends P3, P4, P0 and P1.
    expectVecNear(curve.pointAt(3), {(0 + 4 * -3 + 0) / 6.0f, (6 + 12) / 6.0f, 2}, 1e-5f, "u = 3");
}

TEST(ClosedBSpline, ParametersWrapAroundBothWays)
{
    ClosedBSpline curve = loop({{0, 0, 0}, {6, 0, 0}, {6, 6, 0}, {0, 6, 12}, {-3, 3, 0}});
    const float n = 5;
    struct Case {
        // The second value is the same place brought into 0 to n by adding or taking away whole
        // turns: -5.25 + 10 = 4.75.
        float u, same;
    } cases[] = {
        {n, 0}, {-0.5f, n - 0.5f}, {-1, n - 1}, {-n - 0.25f, n - 0.25f},
        {2 * n + 1.75f, 1.75f}, {-3 * n + 0.5f, 0.5f},
    };
    for (const Case& c : cases)
        expectVecNear(curve.pointAt(c.u), curve.pointAt(c.same), 1e-4f,
                      "u = " + std::to_string(c.u));
    // Continuous across each whole parameter, the closing one included.
    for (float u : {1.0f, 4.0f, 5.0f, 0.0f})
        expectVecNear(curve.pointAt(u - 1e-3f), curve.pointAt(u), 1e-1f,
                      "continuity at " + std::to_string(u));
}

TEST(ClosedBSpline, DegenerateLoopsStayOnTheirPoint)
{
    ClosedBSpline single = loop({{1, -2, 3}});
    ClosedBSpline same = loop({{4, 4, 4}, {4, 4, 4}, {4, 4, 4}, {4, 4, 4}, {4, 4, 4}, {4, 4, 4}});
    // The one-point loop is one parameter long and the other six, so 7.25 and -2.6 lie outside
    // both and must wrap as well.
    for (float u : {0.0f, 0.3f, 0.999f, 7.25f, -2.6f}) {
        expectVecNear(single.pointAt(u), {1, -2, 3}, 1e-5f, "one point, u = " + std::to_string(u));
        expectVecNear(same.pointAt(u), {4, 4, 4}, 1e-5f, "equal points, u = " + std::to_string(u));
    }
    // Equal points are not merged: each addition counts.
    EXPECT_EQ(same.pointCount(), 6);
}
