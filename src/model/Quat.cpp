// Quat.cpp -- quaternion conversions and interpolation.
#include "model/Quat.h"

#include <cmath>

namespace {

// The single-precision epsilon, 2^-23: below it two values count as equal.
constexpr float kEpsilon = 1.1920929e-7f;
// The float nearest to pi, used only for the nearly-opposite slerp.
constexpr float kPi = 3.1415927f;

} // namespace

Mat4 quatToMatrix(const Quat& q)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    Mat4 r;
    r.m[0] = 1 - 2 * y * y - 2 * z * z;
    r.m[1] = 2 * x * y + 2 * z * w;
    r.m[2] = 2 * x * z - 2 * y * w;
    r.m[4] = 2 * x * y - 2 * z * w;
    r.m[5] = 1 - 2 * x * x - 2 * z * z;
    r.m[6] = 2 * y * z + 2 * x * w;
    r.m[8] = 2 * x * z + 2 * y * w;
    r.m[9] = 2 * y * z - 2 * x * w;
    r.m[10] = 1 - 2 * x * x - 2 * y * y;
    r.m[3] = r.m[7] = r.m[11] = r.m[12] = r.m[13] = r.m[14] = 0.0f;
    r.m[15] = 1.0f;
    return r;
}

Quat matrixToQuat(const Mat4& M)
{
    const float* m = M.m;
    float trace = m[0] + m[5] + m[10];
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f);
        return {(m[6] - m[9]) * 0.5f / s, (m[8] - m[2]) * 0.5f / s,
                (m[1] - m[4]) * 0.5f / s, s / 2};
    }
    // Start from the largest diagonal element to keep s well away from 0.
    int i = 0;
    if (m[5] > m[0])
        i = 1;
    if (m[10] > m[5 * i])
        i = 2;
    int j = (i + 1) % 3, k = (j + 1) % 3;
    float s = std::sqrt(m[5 * i] - m[5 * j] - m[5 * k] + 1.0f);
    if (s < kEpsilon)
        return {0, 0, 0, 1};
    float v[3];
    v[i] = s / 2;
    v[j] = (m[4 * i + j] + m[4 * j + i]) * 0.5f / s;
    v[k] = (m[4 * i + k] + m[4 * k + i]) * 0.5f / s;
    float w = (m[4 * j + k] - m[4 * k + j]) * 0.5f / s;
    return {v[0], v[1], v[2], w};
}

Quat quatSlerp(const Quat& q1, const Quat& q2, float t)
{
    float c = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
    if (c + 1.0f > kEpsilon) {
        float a, b;
        if (1.0f - c > kEpsilon) {
            float omega = std::acos(c);
            float sinOmega = std::sin(omega);
            a = std::sin((1.0f - t) * omega) / sinOmega;
            b = std::sin(t * omega) / sinOmega;
        } else {
            // Nearly equal: the arc is a straight line.
            a = 1.0f - t;
            b = t;
        }
        return {a * q1.x + b * q2.x, a * q1.y + b * q2.y, a * q1.z + b * q2.z,
                a * q1.w + b * q2.w};
    }
    // Nearly opposite: the arc has no unique plane, so turn through the
    // quaternion perpendicular to q1.
    Quat p{-q1.y, q1.x, -q1.w, q1.z};
    float a = std::sin((1.0f - t) * kPi / 2), b = std::sin(t * kPi / 2);
    return {a * q1.x + b * p.x, a * q1.y + b * p.y, a * q1.z + b * p.z, a * q1.w + b * p.w};
}
