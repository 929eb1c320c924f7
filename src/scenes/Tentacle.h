// Tentacle.h -- one tentacle of the end scene's creature: a tapering
// triangular tube of 30 rings grown out of one triangle of the sphere, bent
// by one rotation per ring.
//
// Two bends, used by different passes: the processor bend rotates the rest
// points into bentPoints (drawn from a vertex array); the card bend only
// builds one matrix per ring, which render() hands to the vertex program
// "tentacle.vpc" as attributes 8..11 next to the rest points. All rotations
// turn about the sphere's centre. Needs a current GL context to draw.
#pragma once

#include "model/Mat4.h"
#include "model/Vec3.h"
#include "render/Effect.h"

#include <GL/gl.h>

#include <cstdint>
#include <vector>

// Rz(r)·Ry(q)·Rx(p), angles in radians.
Mat4 eulerRotation(float p, float q, float r);
// m applied to the point v (w = 1).
Vec3 transformPoint(const Mat4& m, const Vec3& v);

class Tentacle : public Effect {
public:
    static constexpr int kRings = 30;
    static constexpr int kPoints = 3 * kRings;

    // A tentacle on the triangle a, b, c (points of the unit sphere).
    Tentacle(const Vec3& a, const Vec3& b, const Vec3& c);

    int prepareFrame() override { return 0; }
    int onChar(int, int, int) override { return 0; }
    // The card path: rest points with each segment's ring matrix in
    // attributes 8..11, as quads or one line strip (drawQuads).
    int render(float) override;
    // The same as quads or as one line strip (mode), whatever drawQuads says:
    // for drawing on several threads at once, which share no flag.
    void draw(GLenum mode) const;

    void bendOnCard(float b);  // ringMatrices for angle b
    void bendOnCpu(float b);   // bentPoints for angle b
    void drawBent() const;     // bentPoints from a vertex array

    Vec3 restPoints[kPoints]; // ring i is points 3i, 3i + 1, 3i + 2
    Vec3 bentPoints[kPoints];
    int ringCount = kRings;
    Mat4 ringMatrices[kRings];

    // Shared by every tentacle, built by the first one: for segment k the
    // quads (3k, 3k+1, 3k+4, 3k+3), (3k+1, 3k+2, 3k+5, 3k+4),
    // (3k+2, 3k, 3k+3, 3k+5).
    static std::vector<std::uint32_t> quadIndices; // 348
    static int quadCount;                          // 87
    static GLuint program;                         // the vertex program's name
    static bool drawQuads;                         // quads, or one line strip; left true
};
