// Tentacle.cpp -- rings, shared quad indices, both bends and both draws.
#include "scenes/Tentacle.h"

#include "model/MathHelpers.h"
#include "platform/glext/NvidiaGl.h"

#include <cmath>

// Builds a straight tapering tube along the line from the origin through a triangle's centroid,
// then bends it by giving each ring its own rotation about the origin. The constructor fills the
// rest points once, and both bends start from them. bendOnCpu writes rotated points for drawBent,
// while bendOnCard writes only matrices, which draw sends along with the rest points. Every draw
// walks the one index list that the first constructed tentacle builds.
std::vector<std::uint32_t> Tentacle::quadIndices;
int Tentacle::quadCount = 0;
GLuint Tentacle::program = 0;
bool Tentacle::drawQuads = true;

Mat4 eulerRotation(float p, float q, float r)
{
    const float cp = std::cos(p), sp = std::sin(p);
    const float cq = std::cos(q), sq = std::sin(q);
    const float cr = std::cos(r), sr = std::sin(r);
    Mat4 m;
    // Stored by column: m[0..2] is where the x axis lands. With p = q = 0 and r = pi/2 that is (0,
    // 1, 0).
    m.m[0] = cr * cq;
    m.m[1] = sr * cq;
    m.m[2] = -sq;
    m.m[3] = 0;
    m.m[4] = cr * sp * sq - cp * sr;
    m.m[5] = sr * sp * sq + cp * cr;
    m.m[6] = sp * cq;
    m.m[7] = 0;
    m.m[8] = cr * cp * sq + sp * sr;
    m.m[9] = sr * cp * sq - sp * cr;
    m.m[10] = cp * cq;
    m.m[11] = 0;
    m.m[12] = m.m[13] = m.m[14] = 0;
    m.m[15] = 1;
    return m;
}

Vec3 transformPoint(const Mat4& m, const Vec3& v)
{
    return {m.m[0] * v.x + m.m[4] * v.y + m.m[8] * v.z + m.m[12],
            m.m[1] * v.x + m.m[5] * v.y + m.m[9] * v.z + m.m[13],
            m.m[2] * v.x + m.m[6] * v.y + m.m[10] * v.z + m.m[14]};
}

Tentacle::Tentacle(const Vec3& a, const Vec3& b, const Vec3& c)
{
    const Vec3 g = vecScale(vecSet(a.x + b.x + c.x, a.y + b.y + c.y, a.z + b.z + c.z), 1.0f / 3);
    Vec3 a1 = vecSub(a, g), b1 = vecSub(b, g), c1 = vecSub(c, g);

    // Turn the rings so their winding faces away from the sphere's centre.
    const Vec3 na = vecNormalize(a1), nb = vecNormalize(b1), nc = vecNormalize(c1);
    const Vec3 n = vecNormalize(vecCross(vecNormalize(vecSub(nb, na)), vecNormalize(vecSub(nc, na))));
    const Vec3 gn = vecNormalize(g);
    const Vec3 towards = vecSub(n, gn), away = vecSub(vecScale(n, -1), gn);
    // If the reversed normal lies nearer the outward direction, the winding faces inwards;
    // swapping two corners flips it.
    if (vecDot(away, away) < vecDot(towards, towards)) {
        const Vec3 swap = b1;
        b1 = c1;
        c1 = swap;
    }

    Vec3 centre = g;
    for (int i = 0; i < kRings; ++i) {
        // The scale runs from 1 at ring 0 to 1/30 at ring 29, so the tip stays a tiny triangle and
        // never shrinks to a point.
        const float s = mapRange(float(i), 0, 30, 1, 0);
        restPoints[3 * i] = vecSet(centre.x + s * a1.x, centre.y + s * a1.y, centre.z + s * a1.z);
        restPoints[3 * i + 1] = vecSet(centre.x + s * b1.x, centre.y + s * b1.y, centre.z + s * b1.z);
        restPoints[3 * i + 2] = vecSet(centre.x + s * c1.x, centre.y + s * c1.y, centre.z + s * c1.z);
        // Ring i is centred at g times 1.06^i, so the spacing widens outwards and ring 29 sits
        // about 5.4 times as far out as ring 0.
        centre = vecScale(centre, 1.06f);
    }
    for (int i = 0; i < kPoints; ++i)
        bentPoints[i] = restPoints[i];
    for (Mat4& m : ringMatrices)
        m = matIdentity();

    if (quadIndices.empty()) {
        for (std::uint32_t k = 0; k < kRings - 1; ++k) {
            // Twelve indices per segment, in segment order; draw relies on this when it reads from
            // 12 * i.
            const std::uint32_t q[12] = {3 * k,     3 * k + 1, 3 * k + 4, 3 * k + 3,
                                         3 * k + 1, 3 * k + 2, 3 * k + 5, 3 * k + 4,
                                         3 * k + 2, 3 * k,     3 * k + 3, 3 * k + 5};
            quadIndices.insert(quadIndices.end(), q, q + 12);
        }
        quadCount = 3 * (kRings - 1);
    }
}

void Tentacle::bendOnCard(float b)
{
    // The swing follows sin(2b) here but sin(b) in bendOnCpu, so the same b gives the two paths
    // different shapes.
    const float k = 2 * std::sin(2 * b);
    for (int i = 0; i < kRings; ++i) {
        const float d = mapRange(float(i), 0, 30, 0, k);
        ringMatrices[i] = eulerRotation(b - d / 2, b - d / 3, b - std::cos(b + d));
    }
}

void Tentacle::bendOnCpu(float b)
{
    const float k = 2 * std::sin(b);
    for (int i = 0; i < kRings; ++i) {
        const float d = mapRange(float(i), 0, 30, 0, k);
        const Mat4 r = eulerRotation(b - d / 2, b - d / 3, b - std::cos(b + d));
        // Reads the rest points, not the last bent ones, so repeated calls don't accumulate
        // rotation.
        for (int j = 3 * i; j < 3 * i + 3; ++j)
            bentPoints[j] = transformPoint(r, restPoints[j]);
    }
}

void Tentacle::drawBent() const
{
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, bentPoints);
    glDrawElements(drawQuads ? GL_QUADS : GL_LINE_STRIP, quadCount * 4, GL_UNSIGNED_INT,
                   quadIndices.data());
    glDisableClientState(GL_VERTEX_ARRAY);
}

int Tentacle::render(float)
{
    draw(drawQuads ? GL_QUADS : GL_LINE_STRIP);
    return 0;
}

void Tentacle::draw(GLenum mode) const
{
    glBegin(mode);
    for (int i = 0; i < kRings - 1; ++i) {
        const float* m = ringMatrices[i].m;
        // A vertex takes the attributes current when it is issued, so the four matrix columns must
        // be set first. Both rings of segment i use matrix i, leaving the last matrix unread.
        glVertexAttrib4fvNV(8, m);
        glVertexAttrib4fvNV(9, m + 4);
        glVertexAttrib4fvNV(10, m + 8);
        glVertexAttrib4fvNV(11, m + 12);
        for (int q = 0; q < 12; ++q)
            glVertex3fv(&restPoints[quadIndices[12 * i + q]].x);
    }
    glEnd();
}
