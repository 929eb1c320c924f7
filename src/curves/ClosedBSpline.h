// ClosedBSpline.h -- a closed uniform cubic B-spline through a loop of
// control points.
//
// The parameter runs one unit per control point: [0, n) covers the loop once
// and any other value wraps around, negative ones included. Curves are built
// once while a scene loads and then only sampled, a few points per frame.
#pragma once

#include "model/Vec3.h"

#include <vector>

class ClosedBSpline {
public:
    void addPoint(const Vec3& p);
    void addPoint(float x, float y, float z);

    // The curve point at parameter u; needs at least one control point
    // (an empty curve gives the origin). Allocation-free.
    Vec3 pointAt(float u) const;

    int pointCount() const { return int(points.size()); }

private:
    std::vector<Vec3> points; // in the order added
};
