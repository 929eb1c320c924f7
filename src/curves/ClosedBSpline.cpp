// ClosedBSpline.cpp -- sampling the closed B-spline.
#include "curves/ClosedBSpline.h"

#include <cmath>

void ClosedBSpline::addPoint(const Vec3& p)
{
    points.push_back(p);
}

void ClosedBSpline::addPoint(float x, float y, float z)
{
    points.push_back({x, y, z});
}

Vec3 ClosedBSpline::pointAt(float u) const
{
    const long long n = static_cast<long long>(points.size());
    if (n == 0)
        return {0, 0, 0};
    const long long i = static_cast<long long>(std::floor(u));
    const float t = u - static_cast<float>(i);

    const double sixth = 0.16666666666666666;
    const float t2 = t * t, t3 = t2 * t, s = 1 - t;
    const float w[4] = {
        float(s * s * s * sixth),
        float((3 * t3 - 6 * t2 + 4) * sixth),
        float((-3 * t3 + 3 * t2 + 3 * t + 1) * sixth),
        float(t3 * sixth),
    };
    // Mathematical remainder, so negative parameters wrap like positive ones;
    // the next three indices step on and wrap without dividing again.
    long long first = i % n;
    if (first < 0)
        first += n;
    size_t k = static_cast<size_t>(first);
    const size_t count = points.size();
    Vec3 result{0, 0, 0};
    for (int j = 0; j < 4; ++j) {
        const Vec3& p = points[k];
        result.x += w[j] * p.x;
        result.y += w[j] * p.y;
        result.z += w[j] * p.z;
        if (++k == count)
            k = 0;
    }
    return result;
}
