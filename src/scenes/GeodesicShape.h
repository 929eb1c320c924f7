// GeodesicShape.h -- the small sphere the tentacles grow from: an octahedron
// whose triangles are split into four and pushed onto the unit sphere.
//
// One subdivision gives 18 distinct points and 32 triangles. Points shared by
// neighbouring triangles are merged by exact comparison, so every corner of
// the mesh is stored once.
#pragma once

#include "model/Vec3.h"

#include <cstdint>
#include <vector>

class GeodesicShape {
public:
    struct Triangle {
        std::uint32_t index[3]; // into points
    };

    // The octahedron (6 points, 8 triangles).
    GeodesicShape();

    // Rebuilds the shape from the octahedron, subdivided n times (n >= 0),
    // printing its three progress lines.
    void subdivide(int n);

    std::vector<Vec3> points;
    std::vector<Triangle> triangles;
    int pointCount() const { return int(points.size()); }
    int triangleCount() const { return int(triangles.size()); }

private:
    void startFromOctahedron();
};
