// TextModel.cpp -- mesh loading, key lattices, free-form deformation, wireframe.
#include "scenes/TextModel.h"

#include "model/MathHelpers.h"
#include "model/Random.h"
#include "registry/DemoResources.h"

#include <GL/gl.h>
#include <lib3ds/file.h>
#include <lib3ds/matrix.h>
#include <lib3ds/mesh.h>
#include <lib3ds/vector.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

// Turns the mesh Text01 into a shape that bends with 64 control points. Both constructors keep one
// order: read the mesh and measure its box, lay four key lattices over that box, then apply key
// shape 0. From then on animate blends two neighbouring key lattices into lattice and recomputes
// deformedPositions from the unchanged basePositions, so rounding does not pile up between frames,
// and drawWireframe draws the result. A failed load goes through the same steps with no vertices
// and no faces.
TextModel::TextModel(DemoResources* owner, const char* fileName, const KeyShapeRule& rule)
    : resources(owner)
{
    Lib3dsFile* file = owner ? owner->load3ds(fileName) : nullptr;
    build(file, fileName);
    // build copies what it needs into the model's own vectors, so the file can go before the
    // lattices are made.
    if (file)
        lib3ds_file_free(file);
    buildKeyLattices(rule);
    startUndeformed();
}

TextModel::TextModel(DemoResources* owner, Lib3dsFile* file, const char* fileName,
                     const KeyShapeRule& rule)
    : resources(owner)
{
    build(file, fileName);
    buildKeyLattices(rule);
    startUndeformed();
}

void TextModel::build(Lib3dsFile* file, const char* fileName)
{
    // The box starts inside out so that the first point replaces both ends. It stays that way when
    // a check below fails, so its values mean nothing while empty() is true.
    boxMin = {1e10f, 1e10f, 1e10f};
    boxMax = {-1e10f, -1e10f, -1e10f};
    Lib3dsMesh* mesh = file ? lib3ds_file_mesh_by_name(file, "Text01") : nullptr;
    if (!file) {
        std::printf("textmodel: %s not loaded, the logo stays empty\n", fileName);
        return;
    }
    if (!mesh) {
        std::printf("textmodel: %s has no mesh Text01, the logo stays empty\n", fileName);
        return;
    }

    // 3DS keeps mesh points in world space; the inverse of the mesh matrix
    // brings them back into the mesh's own space.
    Lib3dsMatrix toMesh;
    // The inversion works in place; a copy keeps the file's own matrix as it was.
    lib3ds_matrix_copy(toMesh, mesh->matrix);
    if (!lib3ds_matrix_inv(toMesh)) {
        std::printf("textmodel: %s: the matrix of Text01 cannot be inverted, the logo stays empty\n",
                    fileName);
        return;
    }

    const int points = int(mesh->points);
    std::vector<uint32_t> corners;
    // Results gather in locals and reach the members only after the last check, so an early return
    // leaves no half-built model. Points that no face names stay in the array, because the indices
    // count all mesh points, but they do not widen the box.
    std::vector<Vec3> positions(points, Vec3{0, 0, 0});
    Vec3 lo = boxMin, hi = boxMax;
    int skipped = 0;
    for (Lib3dsDword f = 0; f < mesh->faces; ++f) {
        const Lib3dsWord* corner = mesh->faceL[f].points;
        // One bad corner drops the whole face before any corner is stored, which keeps the index
        // count a multiple of three.
        if (corner[0] >= points || corner[1] >= points || corner[2] >= points) {
            ++skipped;
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            Lib3dsVector p;
            lib3ds_vector_transform(p, toMesh, mesh->pointL[corner[k]].pos);
            corners.push_back(corner[k]);
            positions[corner[k]] = {p[0], p[1], p[2]};
            lo = {std::fmin(lo.x, p[0]), std::fmin(lo.y, p[1]), std::fmin(lo.z, p[2])};
            hi = {std::fmax(hi.x, p[0]), std::fmax(hi.y, p[1]), std::fmax(hi.z, p[2])};
        }
    }
    if (skipped)
        std::printf("textmodel: %s: %d faces of Text01 name points it does not have, left out\n",
                    fileName, skipped);
    if (corners.empty()) {
        std::printf("textmodel: %s: Text01 has no faces, the logo stays empty\n", fileName);
        return;
    }
    // The unit-cube mapping divides by the box's extent on every axis.
    if (!(hi.x > lo.x && hi.y > lo.y && hi.z > lo.z)) {
        std::printf("textmodel: %s: Text01 is flat on an axis, the logo stays empty\n", fileName);
        return;
    }

    for (Vec3& p : positions)
        p = {mapRange(p.x, lo.x, hi.x, 0, 1), mapRange(p.y, lo.y, hi.y, 0, 1),
             mapRange(p.z, lo.z, hi.z, 0, 1)};
    boxMin = lo;
    boxMax = hi;
    indices = std::move(corners);
    faceCount = int(indices.size() / 3);
    vertexCount = points;
    basePositions = std::move(positions);
    deformedPositions.assign(points, Vec3{0, 0, 0});
}

void TextModel::buildKeyLattices(const KeyShapeRule& rule)
{
    // An empty model still takes its draws, so that every later user of the
    // shared sequence gets the same values whatever became of this file.
    const bool usable = !empty();
    const float depth = boxMax.z - boxMin.z;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                for (int l = 0; l < 4; ++l) {
                    Vec3 point{0, 0, 0};
                    if (usable)
                        point = {mapRange(float(l), 0, 3, boxMin.x, boxMax.x),
                                 mapRange(float(k), 0, 3, boxMin.y, boxMax.y),
                                 mapRange(float(j), 0, 3, boxMin.z, boxMax.z)};
                    nextRandom();
                    nextRandom();
                    nextRandom();
                    // The wave runs along x and shifts by a quarter period per key shape. With
                    // sin, key shape 1 gives about 1, 0, -1, 0 for l = 0..3; at a depth of 10, h
                    // is then 5, 0, -5, 0.
                    const float angle = float(i + l) * 1.570795f;
                    const float c = rule.cosine ? std::cos(angle) : std::sin(angle);
                    const float h = mapRange(c, -1, 1, -depth / 2, depth / 2);
                    // Row k = 0 is never pushed, which pins the mesh points on the bottom of the
                    // box, where the other rows have weight 0.
                    if (usable && k > 0 && (rule.offsetShapes >> i & 1u))
                        point.z += rule.offsetScale * h;
                    keyLattices[i][j * 16 + k * 4 + l] = point;
                }
}

// Copies the lattice itself instead of calling animate, which needs keyPosition: that is pure
// virtual and must not be called while this base class is being constructed.
void TextModel::startUndeformed()
{
    // What animate(0) gives every variant: key shape 0 at full weight.
    std::copy(keyLattices[0], keyLattices[0] + 64, lattice);
    deform();
}

float wrapKeyPosition(float a)
{
    if (!std::isfinite(a))
        return 0;
    // fmod keeps the sign: 5.5 gives 1.5, but -0.5 stays -0.5 and needs the 4 added to become 3.5.
    a = std::fmod(a, 4.0f);
    if (a < 0)
        a += 4;
    return a < 4 ? a : 0; // a tiny negative value plus 4 can round up to 4
}

void TextModel::animate(float x)
{
    const float a = wrapKeyPosition(keyPosition(x));
    // At a = 3.5 key shape 3 blends towards key shape 0, which closes the cycle. The sine puts e
    // at about 0.707 there, so the motion leaves a shape quickly and slows as it reaches the next.
    const int c = int(std::floor(a));
    const int n = (c + 1) % 4;
    const float e = std::sin((a - float(c)) * 1.570795f);
    for (int p = 0; p < 64; ++p) {
        const Vec3& from = keyLattices[c][p];
        const Vec3& to = keyLattices[n][p];
        lattice[p] = {from.x + e * (to.x - from.x), from.y + e * (to.y - from.y),
                      from.z + e * (to.z - from.z)};
    }
    deform();
}

void TextModel::deform()
{
    for (int i = 0; i < vertexCount; ++i) {
        const Vec3& base = basePositions[i];
        float bu[4], bv[4], bw[4];
        for (int k = 0; k < 4; ++k) {
            bu[k] = bernstein3(k, base.x);
            bv[k] = bernstein3(k, base.y);
            bw[k] = bernstein3(k, base.z);
        }
        // Each control point's weight is the product of its three axis weights. The 64 weights sum
        // to 1, so moving the whole lattice moves the mesh by the same amount.
        Vec3 sum{0, 0, 0};
        for (int c = 0; c < 4; ++c)
            for (int b = 0; b < 4; ++b) {
                const float wcb = bw[c] * bv[b];
                const Vec3* row = &lattice[c * 16 + b * 4];
                for (int a = 0; a < 4; ++a) {
                    const float w = wcb * bu[a];
                    sum.x += w * row[a].x;
                    sum.y += w * row[a].y;
                    sum.z += w * row[a].z;
                }
            }
        deformedPositions[i] = sum;
    }
}

void TextModel::drawWireframe() const
{
    if (empty())
        return;
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, deformedPositions.data());
    glDrawElements(GL_TRIANGLES, 3 * faceCount, GL_UNSIGNED_INT, indices.data());
    glDisableClientState(GL_VERTEX_ARRAY);
    // Fill mode is set whatever mode the caller had before.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}
