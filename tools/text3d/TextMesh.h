// TextMesh.h -- a word as an extruded 3D text mesh, all triangles.
//
// Relies on WordOutline (FreeType glyphs) and CapTriangulation (GLU
// tessellator). The mesh is in its own coordinates: x along the word, centred
// on x = 0; y up, the lowest ink at y = 0; z through the letters, the back
// face at z = 0 and the front face at z = depth. Front and back faces share
// no points with each other; the side walls use the points of both.
#pragma once

#include "WordOutline.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace text3d {

struct Vec3f {
    float x, y, z;
};

struct TextMesh {
    std::vector<Vec3f> points;
    std::vector<std::array<uint32_t, 3>> faces; // counter-clockwise seen from outside
};

struct TextOptions {
    OutlineOptions outline;
    double width = 160;  // the word's ink width, in mesh units
    double depth = 8;    // extrusion depth, in mesh units
};

bool buildTextMesh(const std::string& word, const TextOptions& options, TextMesh& out,
                   std::string& error);

// Bounds of the mesh points.
void meshBounds(const TextMesh& mesh, Vec3f& min, Vec3f& max);

} // namespace text3d
