// Mat4.h -- 4x4 float matrices in OpenGL's column-major order, and helpers.
//
// Element k holds row (k mod 4) of column (k div 4); the translation sits in
// m[12..14]. A Mat4 goes unchanged to glMultMatrixf / glLoadMatrixf. Products
// follow GL: in a·b, b acts first on vertices. Angles are radians.
#pragma once

#include "model/Vec3.h"

struct Mat4 {
    float m[16];
};
static_assert(sizeof(Mat4) == 64, "Mat4 is handed to GL as 16 floats");

Mat4 matIdentity();
// dst = src.
void matCopy(Mat4& dst, const Mat4& src);
// a·b (element c*4+r = sum over k of a[k*4+r]*b[c*4+k]).
Mat4 matMultiply(const Mat4& a, const Mat4& b);
Mat4 matRotationX(float angle);
Mat4 matRotationY(float angle);
// M <- M·rotation, in place.
void matPostRotateX(Mat4& M, float angle);
void matPostRotateY(Mat4& M, float angle);
// M <- rotationX·M, in place.
void matPreRotateX(Mat4& M, float angle);
// M <- M·translation(x, y, z), as glTranslatef does to the current matrix.
void matTranslate(Mat4& M, float x, float y, float z);
// A view-like frame looking from `from` towards `to`: the rotation of
// gluLookAt, but with the translation taken from `to`, not from `from`.
Mat4 matLookAt(const Vec3& from, const Vec3& to, const Vec3& up);
