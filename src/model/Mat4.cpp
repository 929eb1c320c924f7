// Mat4.cpp -- matrix helpers.
#include "model/Mat4.h"

#include <cmath>

// Builds and combines matrices without shared state or GL calls. The rotation builders overwrite
// four elements of an identity, and the post-rotations multiply by the result. Pre-rotation and
// translation instead update just the affected elements in place.
Mat4 matIdentity()
{
    return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

void matCopy(Mat4& dst, const Mat4& src)
{
    dst = src;
}

Mat4 matMultiply(const Mat4& a, const Mat4& b)
{
    // A separate result keeps both operands intact while every element is summed.
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[k * 4 + row] * b.m[c * 4 + k];
            r.m[c * 4 + row] = sum;
        }
    return r;
}

Mat4 matRotationX(float angle)
{
    Mat4 r = matIdentity();
    float c = std::cos(angle), s = std::sin(angle);
    r.m[5] = c;
    r.m[6] = s;
    r.m[9] = -s;
    r.m[10] = c;
    return r;
}

Mat4 matRotationY(float angle)
{
    Mat4 r = matIdentity();
    float c = std::cos(angle), s = std::sin(angle);
    r.m[0] = c;
    r.m[2] = -s;
    r.m[8] = s;
    r.m[10] = c;
    return r;
}

void matPostRotateX(Mat4& M, float angle)
{
    M = matMultiply(M, matRotationX(angle));
}

void matPostRotateY(Mat4& M, float angle)
{
    M = matMultiply(M, matRotationY(angle));
}

void matPreRotateX(Mat4& M, float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    for (int col = 0; col < 4; ++col) {
        // Both new values need both old ones, so they are read before either is overwritten.
        float y = M.m[4 * col + 1], z = M.m[4 * col + 2];
        M.m[4 * col + 1] = c * y - s * z;
        M.m[4 * col + 2] = s * y + c * z;
    }
}

void matTranslate(Mat4& M, float x, float y, float z)
{
    // Only the last column changes: the offset runs along M's own axes.
    for (int r = 0; r < 4; ++r)
        M.m[12 + r] += x * M.m[r] + y * M.m[4 + r] + z * M.m[8 + r];
}

Mat4 matLookAt(const Vec3& from, const Vec3& to, const Vec3& up)
{
    // Points from the target back to the viewer; an `up` parallel to it leaves no sideways
    // direction.
    Vec3 f = vecNormalize(vecSub(from, to));
    Vec3 s = vecNormalize(vecCross(up, f));
    Vec3 u = vecCross(f, s); // unit already
    Mat4 r;
    r.m[0] = s.x;
    r.m[4] = s.y;
    r.m[8] = s.z;
    r.m[1] = u.x;
    r.m[5] = u.y;
    r.m[9] = u.z;
    r.m[2] = f.x;
    r.m[6] = f.y;
    r.m[10] = f.z;
    r.m[3] = r.m[7] = r.m[11] = 0.0f;
    // Sends `to` to the origin, so `from` lands on +Z at its distance from `to`.
    r.m[12] = -vecDot(s, to);
    r.m[13] = -vecDot(u, to);
    r.m[14] = -vecDot(f, to);
    r.m[15] = 1.0f;
    return r;
}
