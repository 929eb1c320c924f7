// CapTriangulation.h -- triangles that fill a set of contours (holes included).
//
// Relies on GLU's tessellator (no OpenGL context needed) with the non-zero
// winding rule, then flips edges inside the filled area until the result is a
// constrained Delaunay triangulation: the contours stay as edges, and long
// thin triangles are replaced by the best-shaped ones the points allow.
#pragma once

#include "WordOutline.h"

#include <array>
#include <string>
#include <vector>

namespace text3d {

struct CapTriangulation {
    // The contour points, contour after contour, then any points the
    // tessellator had to add where contours cross.
    std::vector<Vec2> points;
    std::vector<std::array<int, 3>> triangles; // counter-clockwise
};

bool triangulateContours(const std::vector<Contour>& contours, CapTriangulation& out,
                         std::string& error);

// Smallest angle of any triangle, in degrees (a measure of slivers).
double smallestAngle(const CapTriangulation& cap);

} // namespace text3d
