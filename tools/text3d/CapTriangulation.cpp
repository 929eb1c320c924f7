// CapTriangulation.cpp -- GLU tessellation followed by Delaunay edge flips.
#include "CapTriangulation.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <set>

namespace text3d {

namespace {

struct TessState {
    std::vector<Vec2>* points;
    std::deque<std::array<GLdouble, 3>> combined; // stable storage for added points
    std::vector<int> corners;                     // three per triangle
    GLenum failure = 0;
};

void GLAPIENTRY onBegin(GLenum, void*)
{
}

void GLAPIENTRY onEdgeFlag(GLboolean, void*)
{
    // Registering an edge-flag callback makes GLU emit plain triangles only.
}

void GLAPIENTRY onVertex(void* vertex, void* user)
{
    static_cast<TessState*>(user)->corners.push_back(int(reinterpret_cast<intptr_t>(vertex)));
}

void GLAPIENTRY onEnd(void*)
{
}

void GLAPIENTRY onCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* user)
{
    auto* state = static_cast<TessState*>(user);
    state->combined.push_back({coords[0], coords[1], 0});
    state->points->push_back({coords[0], coords[1]});
    *out = reinterpret_cast<void*>(intptr_t(state->points->size() - 1));
}

void GLAPIENTRY onError(GLenum code, void* user)
{
    static_cast<TessState*>(user)->failure = code;
}

using Callback = void(GLAPIENTRY*)();

double orient(const Vec2& a, const Vec2& b, const Vec2& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Positive when d lies inside the circle through the counter-clockwise a, b, c.
double inCircle(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d)
{
    const double ax = a.x - d.x, ay = a.y - d.y;
    const double bx = b.x - d.x, by = b.y - d.y;
    const double cx = c.x - d.x, cy = c.y - d.y;
    return (ax * ax + ay * ay) * (bx * cy - cx * by) - (bx * bx + by * by) * (ax * cy - cx * ay) +
           (cx * cx + cy * cy) * (ax * by - bx * ay);
}

using Edge = std::pair<int, int>;

Edge edgeKey(int a, int b)
{
    return a < b ? Edge{a, b} : Edge{b, a};
}

// One Lawson pass: flips every non-contour edge whose two triangles break the
// empty-circle rule. Returns the number of flips.
int flipPass(const std::vector<Vec2>& points, const std::set<Edge>& fixed,
             std::vector<std::array<int, 3>>& triangles)
{
    std::map<Edge, std::vector<int>> sharing;
    for (int t = 0; t < int(triangles.size()); ++t)
        for (int k = 0; k < 3; ++k)
            sharing[edgeKey(triangles[t][k], triangles[t][(k + 1) % 3])].push_back(t);

    std::vector<bool> touched(triangles.size(), false);
    int flips = 0;
    for (const auto& [edge, owners] : sharing) {
        if (owners.size() != 2 || fixed.count(edge))
            continue;
        const int t1 = owners[0], t2 = owners[1];
        if (touched[t1] || touched[t2])
            continue;
        // Rotate t1 so that it reads (a, b, c) with a-b the shared edge.
        std::array<int, 3> p = triangles[t1];
        while (edgeKey(p[0], p[1]) != edge)
            std::rotate(p.begin(), p.begin() + 1, p.end());
        const int a = p[0], b = p[1], c = p[2];
        int d = -1;
        for (int v : triangles[t2])
            if (v != a && v != b)
                d = v;
        if (d < 0)
            continue;
        const Vec2 &A = points[a], &B = points[b], &C = points[c], &D = points[d];
        // The flip must leave two proper counter-clockwise triangles; that
        // also turns a flat triangle (d on a-b, as the tessellator leaves
        // where points line up) into two good ones.
        const double size = std::max(std::fabs(orient(A, B, C)), 1e-300);
        if (orient(C, A, D) <= 1e-9 * size || orient(D, B, C) <= 1e-9 * size)
            continue;
        if (inCircle(A, B, C, D) <= 1e-9 * size * size)
            continue;
        triangles[t1] = {c, a, d};
        triangles[t2] = {d, b, c};
        touched[t1] = touched[t2] = true;
        ++flips;
    }
    return flips;
}

} // namespace

bool triangulateContours(const std::vector<Contour>& contours, CapTriangulation& out,
                         std::string& error)
{
    out.points.clear();
    out.triangles.clear();
    std::set<Edge> fixed;
    for (const Contour& contour : contours) {
        const int first = int(out.points.size());
        const int n = int(contour.size());
        for (int i = 0; i < n; ++i) {
            out.points.push_back(contour[i]);
            fixed.insert(edgeKey(first + i, first + (i + 1) % n));
        }
    }

    TessState state;
    state.points = &out.points;
    std::vector<std::array<GLdouble, 3>> coords;
    coords.reserve(out.points.size());
    for (const Vec2& p : out.points)
        coords.push_back({p.x, p.y, 0});

    GLUtesselator* tess = gluNewTess();
    if (!tess) {
        error = "text3d: cannot create a GLU tessellator";
        return false;
    }
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(onBegin));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(onEdgeFlag));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(onVertex));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<Callback>(onEnd));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(onCombine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(onError));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessNormal(tess, 0, 0, 1);

    gluTessBeginPolygon(tess, &state);
    int index = 0;
    for (const Contour& contour : contours) {
        gluTessBeginContour(tess);
        for (size_t i = 0; i < contour.size(); ++i, ++index)
            gluTessVertex(tess, coords[index].data(), reinterpret_cast<void*>(intptr_t(index)));
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);

    if (state.failure) {
        error = std::string("text3d: tessellation failed: ") +
                reinterpret_cast<const char*>(gluErrorString(state.failure));
        return false;
    }

    // Counter-clockwise throughout; flat triangles stay until the flips
    // have replaced them, since dropping one would leave a crack.
    for (size_t i = 0; i + 2 < state.corners.size(); i += 3) {
        std::array<int, 3> t{state.corners[i], state.corners[i + 1], state.corners[i + 2]};
        if (orient(out.points[t[0]], out.points[t[1]], out.points[t[2]]) < 0)
            std::swap(t[1], t[2]);
        out.triangles.push_back(t);
    }

    // Flipping ends (each flip raises the smallest angle locally); the bound
    // only guards against a numerical tie cycling forever.
    for (int pass = 0; pass < 1000 && flipPass(out.points, fixed, out.triangles) > 0; ++pass) {
    }
    // Whatever is still flat covers nothing.
    out.triangles.erase(std::remove_if(out.triangles.begin(), out.triangles.end(),
                                       [&](const std::array<int, 3>& t) {
                                           return orient(out.points[t[0]], out.points[t[1]],
                                                         out.points[t[2]]) <= 0;
                                       }),
                        out.triangles.end());
    return true;
}

double smallestAngle(const CapTriangulation& cap)
{
    double smallest = 180;
    for (const auto& t : cap.triangles) {
        for (int k = 0; k < 3; ++k) {
            const Vec2& p = cap.points[t[k]];
            const Vec2& a = cap.points[t[(k + 1) % 3]];
            const Vec2& b = cap.points[t[(k + 2) % 3]];
            const double angle = std::atan2(std::fabs(orient(p, a, b)),
                                            (a.x - p.x) * (b.x - p.x) + (a.y - p.y) * (b.y - p.y));
            smallest = std::min(smallest, angle * 57.29577951308232);
        }
    }
    return smallest;
}

} // namespace text3d
