// text3d_test.cpp -- the extruded text meshes are clean closed solids.
//
// Relies on the text3d generator library and the DejaVu fonts.
#include "tools/text3d/CapTriangulation.h"
#include "tools/text3d/TextMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct V {
    double x, y, z;
};
V sub(const text3d::Vec3f& a, const text3d::Vec3f& b)
{
    return {double(a.x) - b.x, double(a.y) - b.y, double(a.z) - b.z};
}
V cross(V a, V b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

class TextMeshWords : public ::testing::TestWithParam<const char*> {};

// Every triangle is proper, every point is used, every edge joins exactly two
// triangles running opposite ways (a closed, consistently outward solid), and
// the volume is the letters' area times the depth, so holes stay open.
TEST_P(TextMeshWords, IsAClosedCleanSolid)
{
    text3d::TextOptions options;
    options.outline.fontPath = kFont;
    options.outline.flatness = 0.008;
    options.width = 160;
    options.depth = 8;
    text3d::TextMesh mesh;
    std::string error;
    ASSERT_TRUE(text3d::buildTextMesh(GetParam(), options, mesh, error)) << error;
    ASSERT_LT(mesh.points.size(), 65536u); // 3DS point indices are 16-bit

    std::vector<int> uses(mesh.points.size(), 0);
    std::map<std::pair<uint32_t, uint32_t>, int> directed;
    double volume = 0, frontArea = 0;
    for (const auto& f : mesh.faces) {
        ASSERT_TRUE(f[0] != f[1] && f[1] != f[2] && f[0] != f[2]);
        const text3d::Vec3f &a = mesh.points[f[0]], &b = mesh.points[f[1]], &c = mesh.points[f[2]];
        const V n = cross(sub(b, a), sub(c, a));
        EXPECT_GT(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1e-4) << "degenerate triangle";
        volume += (a.x * n.x + a.y * n.y + a.z * n.z) / 6;
        if (a.z == options.depth && b.z == options.depth && c.z == options.depth)
            frontArea += n.z / 2;
        for (int k = 0; k < 3; ++k) {
            ++uses[f[k]];
            ++directed[{f[k], f[(k + 1) % 3]}];
        }
    }
    for (int u : uses)
        EXPECT_GT(u, 0) << "needless point";
    for (const auto& [edge, count] : directed) {
        EXPECT_EQ(count, 1) << "edge " << edge.first << "-" << edge.second;
        EXPECT_EQ(directed.count({edge.second, edge.first}), 1u)
            << "open edge " << edge.first << "-" << edge.second;
    }
    EXPECT_NEAR(volume, frontArea * options.depth, 1e-3 * volume);

    text3d::Vec3f lo, hi;
    text3d::meshBounds(mesh, lo, hi);
    EXPECT_NEAR(hi.x - lo.x, 160, 1e-3);
    EXPECT_NEAR(lo.x + hi.x, 0, 1e-3);
    EXPECT_FLOAT_EQ(lo.y, 0);
    EXPECT_FLOAT_EQ(lo.z, 0);
    EXPECT_FLOAT_EQ(hi.z, 8);
}

INSTANTIATE_TEST_SUITE_P(Words, TextMeshWords,
                         ::testing::Values("TAMO", "QX7", "B-ZED", "VS", "ABDOPQR8%"));

// A ring: the hole stays empty, the flips leave no sliver, the straight
// stretches keep only their corners.
TEST(CapTriangulation, FillsARingWithWellShapedTriangles)
{
    std::vector<text3d::Contour> contours(2);
    const int n = 24;
    for (int i = 0; i < n; ++i) {
        const double a = 6.283185307179586 * i / n;
        contours[0].push_back({2 * std::cos(a), 2 * std::sin(a)});
        contours[1].push_back({std::cos(-a), std::sin(-a)}); // a hole runs clockwise
    }
    text3d::CapTriangulation cap;
    std::string error;
    ASSERT_TRUE(text3d::triangulateContours(contours, cap, error)) << error;
    EXPECT_EQ(cap.triangles.size(), size_t(2 * n));
    double area = 0;
    for (const auto& t : cap.triangles) {
        const auto &a = cap.points[t[0]], &b = cap.points[t[1]], &c = cap.points[t[2]];
        area += ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
    }
    EXPECT_NEAR(area, text3d::signedArea2(contours[0]) / 2 + text3d::signedArea2(contours[1]) / 2,
                1e-9);
    EXPECT_GT(text3d::smallestAngle(cap), 10.0); // the best this ring allows is 14

    text3d::Contour square{{0, 0}, {1, 0}, {2, 0}, {2, 2}, {2, 2}, {0, 2}, {0, 1.0000001}};
    EXPECT_EQ(text3d::simplifyContour(square, 1e-4), 3);
    EXPECT_EQ(square.size(), 4u);
}

} // namespace
