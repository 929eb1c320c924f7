// SplineRibbons.cpp -- building the random curves, the turning cube and the
// three glowing passes of every stroke.
#include "scenes/SplineRibbons.h"

#include "model/MathHelpers.h"
#include "model/Random.h"
#include "render/PictureScale.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
const float kSampleSpacing = 0.0625f; // curve parameter between two samples
const float kLineWidths[3] = {8, 2, 1};
} // namespace

SplineRibbons::SplineRibbons()
{
    for (int i = 0; i < curveCount; ++i) {
        ClosedBSpline& curve = curves[i];
        // The draws come in this order; the second one of each step only
        // advances the sequence.
        float phi = randomInRange(0, 3.14159f);
        float lambda = randomInRange(0, 6.28318f);
        Vec3 first[4];
        for (int p = 0; p < 10; ++p) {
            const Vec3 point = {10 * std::sin(phi) * std::cos(lambda),
                                10 * std::sin(phi) * std::sin(lambda), 10 * std::cos(phi)};
            curve.addPoint(point);
            if (p < 4)
                first[p] = point;
            float step = randomInRange(0.25f, 0.5f);
            (void)randomInRange(-0.25f, 0.25f);
            phi = std::fmod(phi + step, 3.14159f);
            lambda = std::fmod(lambda + 1, 6.28318f);
        }
        // The first four points again, so the loop's closing segments run
        // through the start of the path once more.
        for (const Vec3& point : first)
            curve.addPoint(point);
        if (i % 10 == 0)
            std::printf("completed spline %d\n", i);
    }
    setCubeAngle(0);
}

void SplineRibbons::setCubeAngle(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    // Rz(angle) . Ry(angle) . Rx(angle), row by row.
    const float r[3][3] = {
        {c * c, c * s * s - s * c, s * c * c + s * s},
        {s * c, s * s * s + c * c, s * s * c - c * s},
        {-s, c * s, c * c},
    };
    const Vec3 faces[6] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, {0, -1, 0}, {-1, 0, 0}};
    for (int f = 0; f < 6; ++f) {
        const Vec3& n = faces[f];
        planes[f].normal = {r[0][0] * n.x + r[0][1] * n.y + r[0][2] * n.z,
                            r[1][0] * n.x + r[1][1] * n.y + r[1][2] * n.z,
                            r[2][0] * n.x + r[2][1] * n.y + r[2][2] * n.z};
        planes[f].distance = 11;
    }
    verticesValid = false;
}

Vec3 SplineRibbons::projectToCube(const Vec3& p) const
{
    const Vec3 d = vecNormalize(vecScale(p, -1));
    float best = 1000;
    for (const CubePlane& plane : planes) {
        const float k = vecDot(plane.normal, d);
        if (k == 0)
            continue;
        const float t = (plane.distance - vecDot(plane.normal, p)) / k;
        if (t >= 0 && t < best)
            best = t;
    }
    Vec3 result = p;
    vecAdd(result, vecScale(d, best));
    return result;
}

void SplineRibbons::strokeAt(int curve, float x, Vec3* samples) const
{
    const float head = (x + 1) * 2;
    const float fx = (std::sin(x) + 1) / 2;
    const float fy = (std::sin(2 * x) + 1) / 2;
    const float fz = (std::cos(x / 2) + 1) / 2;
    const ClosedBSpline& path = curves[curve];
    for (int k = 0; k < sampleCount; ++k) {
        const Vec3 p = path.pointAt(head - float(k) * kSampleSpacing);
        const Vec3 b = projectToCube(p);
        samples[k] = {lerp(fx, b.x, p.x), lerp(fy, b.y, p.y), lerp(fz, b.z, p.z)};
    }
}

int SplineRibbons::render(float x)
{
    // Every stroke is one line strip of its samples, all strokes in one
    // multi-draw per width. Flat shading gives segment k (from sample k - 1
    // to k) the colour of its last vertex, sample k: the colour each
    // segment had as a GL_LINES pair of equal colours. Under the additive
    // blending the owners use, the sum each pixel gets does not depend on the
    // order of the segments, so this is the same picture as drawing stroke
    // by stroke with three passes each, from half the vertices and 3 draws
    // instead of 600.
    // Owners draw the same strokes through several cameras in one frame:
    // the samples only change with x or the cube.
    if (!verticesValid || x != verticesX) {
        for (int i = 0; i < curveCount; ++i) {
            strokeAt(i, x, &vertices[i * sampleCount]);
            stripFirsts[i] = i * sampleCount;
            stripCounts[i] = sampleCount;
        }
        verticesX = x;
        verticesValid = true;
    }
    // Head segment full green, the tail fading to 1/15; sample 0 starts the
    // strip and lends its colour to no segment.
    if (colourAlpha != alpha) {
        colourAlpha = alpha;
        for (int i = 0; i < curveCount; ++i)
            for (int k = 0; k < sampleCount; ++k) {
                float* colour = colours[i * sampleCount + k];
                colour[0] = 0;
                colour[1] = float(16 - std::max(k, 1)) / 15;
                colour[2] = 0;
                colour[3] = alpha * 0.125f;
            }
    }

    glPushAttrib(GL_LIGHTING_BIT);
    glShadeModel(GL_FLAT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, vertices);
    glColorPointer(4, GL_FLOAT, 0, colours);
    for (float width : kLineWidths) {
        render::setLineWidth(width);
        glMultiDrawArrays(GL_LINE_STRIP, stripFirsts, stripCounts, curveCount);
    }
    glPopClientAttrib();
    glPopAttrib();
    // The current colour as the last segment left it.
    glColor4fv(colours[curveCount * sampleCount - 1]);
    return 0;
}

Vec3 SplineRibbons::cubeCorner(int k) const
{
    // Faces 2, 1 and 0 hold the turned x, y and z axes.
    const float half = planes[0].distance;
    const Vec3& x = planes[2].normal;
    const Vec3& y = planes[1].normal;
    const Vec3& z = planes[0].normal;
    const float sx = (k & 1) ? half : -half, sy = (k & 2) ? half : -half, sz = (k & 4) ? half : -half;
    return {sx * x.x + sy * y.x + sz * z.x, sx * x.y + sy * y.y + sz * z.y, sx * x.z + sy * y.z + sz * z.z};
}

void SplineRibbons::drawCubeEdges(float brightness) const
{
    Vec3 corners[8];
    for (int k = 0; k < 8; ++k)
        corners[k] = cubeCorner(k);
    // Each edge joins two corners that differ in one bit.
    int ends[24];
    int n = 0;
    for (int k = 0; k < 8; ++k)
        for (int bit = 1; bit < 8; bit <<= 1)
            if (!(k & bit)) {
                ends[n++] = k;
                ends[n++] = k | bit;
            }
    const struct {
        float width, alpha;
    } passes[3] = {{8, 0.25f}, {3, 0.5f}, {1, 1}};
    for (const auto& pass : passes) {
        render::setLineWidth(pass.width);
        glColor4f(0.6f, 1, 0.6f, pass.alpha * brightness);
        glBegin(GL_LINES);
        for (int e = 0; e < 24; ++e)
            glVertex3f(corners[ends[e]].x, corners[ends[e]].y, corners[ends[e]].z);
        glEnd();
    }
    render::setLineWidth(1);
}
