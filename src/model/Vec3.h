// Vec3.h -- the three-float vector every scene uses, and its helpers.
//
// Arrays of Vec3 go unchanged to glVertex3fv and glVertexPointer(3, GL_FLOAT,
// 0, ...), so the type is exactly three packed floats. The helpers are plain
// functions without state; in-place forms are named as such.
#pragma once

struct Vec3 {
    float x, y, z;
};
static_assert(sizeof(Vec3) == 12, "Vec3 arrays are handed to GL packed");

// (x, y, z).
Vec3 vecSet(float x, float y, float z);
// dst = src; returns dst.
Vec3& vecCopy(Vec3& dst, const Vec3& src);
// a - b.
Vec3 vecSub(const Vec3& a, const Vec3& b);
// a += b, in place.
void vecAdd(Vec3& a, const Vec3& b);
// v * s.
Vec3 vecScale(const Vec3& v, float s);
// a + (b - a) * t, component by component.
Vec3 vecLerp(const Vec3& a, const Vec3& b, float t);
float vecDot(const Vec3& a, const Vec3& b);
Vec3 vecCross(const Vec3& a, const Vec3& b);
// v / |v|; a zero vector comes back unchanged (no division).
Vec3 vecNormalize(const Vec3& v);
