// Quat.h -- unit quaternions for blending camera orientations.
//
// (x, y, z) is the vector part, w the scalar part. Conversions work on the
// upper 3x3 of a column-major Mat4.
#pragma once

#include "model/Mat4.h"

struct Quat {
    float x, y, z, w;
};

// Rotation matrix of q; translation 0, m15 = 1.
Mat4 quatToMatrix(const Quat& q);
// Quaternion of the rotation in the upper 3x3 of M.
Quat matrixToQuat(const Mat4& M);
// Spherical interpolation from q1 (t = 0) to q2 (t = 1), without flipping
// to the shorter arc.
Quat quatSlerp(const Quat& q1, const Quat& q2, float t);
