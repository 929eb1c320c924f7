// Vec3.cpp -- vector helpers.
#include "model/Vec3.h"

#include <cmath>

// Stateless component arithmetic on three floats; results come back by value, except that vecCopy
// and vecAdd write through their first argument.
Vec3 vecSet(float x, float y, float z)
{
    return {x, y, z};
}

Vec3& vecCopy(Vec3& dst, const Vec3& src)
{
    dst = src;
    return dst;
}

Vec3 vecSub(const Vec3& a, const Vec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

void vecAdd(Vec3& a, const Vec3& b)
{
    a.x += b.x;
    a.y += b.y;
    a.z += b.z;
}

Vec3 vecScale(const Vec3& v, float s)
{
    return {v.x * s, v.y * s, v.z * s};
}

Vec3 vecLerp(const Vec3& a, const Vec3& b, float t)
{
    // t is not clamped, so values outside 0..1 extrapolate along the line.
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

float vecDot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 vecCross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 vecNormalize(const Vec3& v)
{
    float lengthSquared = vecDot(v, v);
    // Components so tiny that their squares underflow to 0 also leave here, with their length
    // unchanged.
    if (lengthSquared == 0.0f)
        return v;
    float length = std::sqrt(lengthSquared);
    return {v.x / length, v.y / length, v.z / length};
}
