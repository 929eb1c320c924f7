// SplineRibbons.h -- two hundred short green strokes sliding along closed
// random curves inside a sphere of radius 10, each pulled axis by axis
// towards the far side of a turning cube of half-size 11.
//
// The owner may draw the cube's edges too, so the strokes are seen swirling
// inside it.
// Relies on ClosedBSpline for the paths and on the program's one random
// sequence, which the 200 curves draw from at construction (22 draws each).
// The owner sets `alpha` and the cube angle and owns blending, depth testing
// and the matrices; render only draws lines.
#pragma once

#include "curves/ClosedBSpline.h"
#include "model/Vec3.h"
#include "render/Effect.h"

// One face of the cube: the points x with normal . x = distance.
struct CubePlane {
    Vec3 normal;
    float distance;
};

class SplineRibbons : public Effect {
public:
    static constexpr int curveCount = 200;
    static constexpr int sampleCount = 16; // samples per stroke, head first

    // Builds the curves, printing "completed spline %d" every ten; the cube
    // starts axis-aligned. Needs no GL context.
    SplineRibbons();

    // Turns the cube by `angle` radians about z, y and x at once.
    void setCubeAngle(float angle);
    // Where the ray from p through the origin leaves the cube; the origin
    // itself stays where it is.
    Vec3 projectToCube(const Vec3& p) const;

    // The sampleCount points of curve `curve`'s stroke at parameter x, head
    // first: each axis between the curve and its cube projection.
    void strokeAt(int curve, float x, Vec3* samples) const;

    // Draws every stroke at parameter x as three GL_LINES passes of width 8,
    // 2 and 1 (leaves the line width at 1). Returns 0.
    int render(float x) override;

    // Corner k (0..7) of the cube as setCubeAngle turned it: bit 0 of k picks
    // the side along the turned x axis, bit 1 along y, bit 2 along z.
    Vec3 cubeCorner(int k) const;
    // The cube's twelve edges as glowing pale green lines, widths 8, 3 and 1
    // with `brightness` scaling their alpha; same blending, depth and
    // matrices as render. Leaves the line width at 1.
    void drawCubeEdges(float brightness) const;

    CubePlane planes[6];              // set through setCubeAngle, which render notices
    ClosedBSpline curves[curveCount]; // 14 control points each, never changed
    float alpha = 1;                  // brightness factor, set by the owner

private:
    // The samples of every stroke, head first, as one line strip each, and
    // their colours, rebuilt by render when x, the cube or alpha changed.
    Vec3 vertices[curveCount * sampleCount];
    float colours[curveCount * sampleCount][4];
    int stripFirsts[curveCount] = {};
    int stripCounts[curveCount] = {};
    float colourAlpha = -1;     // the alpha the colours were built for
    float verticesX = 0;        // the x the vertices were built for,
    bool verticesValid = false; // with the cube as it is now
};
