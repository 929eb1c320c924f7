// GeodesicShape.cpp -- octahedron, subdivision and merging of equal points.
#include "scenes/GeodesicShape.h"

#include <cstdio>

namespace {

// Builds a triangle mesh of the unit sphere by repeatedly splitting an octahedron. Each pass gives
// every triangle its own six points, so neighbours hold duplicates until a final merge removes
// them and renumbers the corners. Exact comparison suffices there because adding two end points
// gives the same sum in either order, so both triangles on an edge compute the same midpoint.
Vec3 midpointOnSphere(const Vec3& a, const Vec3& b)
{
    return vecNormalize(vecScale(vecSet(a.x + b.x, a.y + b.y, a.z + b.z), 0.5f));
}

bool samePoint(const Vec3& a, const Vec3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

} // namespace

GeodesicShape::GeodesicShape()
{
    startFromOctahedron();
}

void GeodesicShape::startFromOctahedron()
{
    points = {{0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}};
    triangles = {{{2, 1, 0}}, {{3, 2, 0}}, {{4, 3, 0}}, {{1, 4, 0}},
                 {{1, 2, 5}}, {{2, 3, 5}}, {{3, 4, 5}}, {{4, 1, 5}}};
}

void GeodesicShape::subdivide(int n)
{
    startFromOctahedron();
    std::printf("subdividing shape\n");
    for (int pass = 0; pass < n; ++pass) {
        std::vector<Vec3> split;
        std::vector<Triangle> quarters;
        split.reserve(triangles.size() * 6);
        quarters.reserve(triangles.size() * 4);
        for (size_t t = 0; t < triangles.size(); ++t) {
            const Vec3& a = points[triangles[t].index[0]];
            const Vec3& b = points[triangles[t].index[1]];
            const Vec3& c = points[triangles[t].index[2]];
            // Triangle t owns points k to k + 5, going round its outline: a, ab, b, bc, c, ac. The
            // three corner quarters and the middle one below keep the winding of the parent.
            const std::uint32_t k = std::uint32_t(6 * t);
            split.push_back(a);
            split.push_back(midpointOnSphere(a, b));
            split.push_back(b);
            split.push_back(midpointOnSphere(b, c));
            split.push_back(c);
            split.push_back(midpointOnSphere(a, c));
            quarters.push_back({{k, k + 1, k + 5}});
            quarters.push_back({{k + 2, k + 3, k + 1}});
            quarters.push_back({{k + 4, k + 5, k + 3}});
            quarters.push_back({{k + 1, k + 3, k + 5}});
        }
        points.swap(split);
        triangles.swap(quarters);
    }

    std::printf("simplifying shape\n");
    std::vector<Vec3> kept;
    // Maps old point numbers to merged ones, numbered by first appearance. For n = 1, 48 points
    // shrink to 18; for n = 2, 192 shrink to 66. The search is linear per point, so cost grows
    // steeply with n.
    std::vector<std::uint32_t> keptIndex(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        size_t j = 0;
        while (j < kept.size() && !samePoint(kept[j], points[i]))
            ++j;
        if (j == kept.size())
            kept.push_back(points[i]);
        keptIndex[i] = std::uint32_t(j);
    }
    for (Triangle& t : triangles)
        for (std::uint32_t& index : t.index)
            index = keptIndex[index];

    std::printf("copying into shape\n");
    // Until this swap the triangles already hold merged numbers while points is still the unmerged
    // list.
    points.swap(kept);
}
