// TextScene.h -- a 3DS scene of extruded words: the words' meshes and object
// nodes added to a scene description of the 3DS authoring library.
//
// A description is the authoring library's text (cameras, object nodes,
// frames) plus lines of our own, one per word:
//   text NAME WORD width W depth D at X Y Z [yaw DEGREES] [font FILE]
//        [flatness EMS] [spacing EMS]
// Each word becomes the mesh NAME and the object node NAME. The mesh stands
// up (its y along the world's z, its front face towards -y), turned by yaw
// about z and moved to (X, Y, Z); its points are stored in the world, with
// that placement as the mesh matrix, and the node rests at the same
// placement, so drawing the points brought back into mesh space through the
// node puts them where the file has them.
#pragma once

#include "TextMesh.h"

#include <string>

namespace author3ds {
struct Scene;
}

namespace text3d {

struct WordPlacement {
    std::string name;   // mesh and object node name
    std::string word;
    TextOptions options;
    float at[3] = {0, 0, 0};
    float yaw = 0;      // degrees about the world's z
};

// The placement as a column-major matrix: translate(at) · rotZ(yaw) · rotX(90).
void placementMatrix(const WordPlacement& placement, float matrix[16]);

// Reads a description (see above) into `scene`, words included. False with
// "<source>:<line>: <what>" on failure.
bool readTextScene(const std::string& text, const std::string& source,
                   author3ds::Scene& scene, std::string& error);

// Adds one word's mesh and object node to the scene.
bool addWord(const WordPlacement& placement, author3ds::Scene& scene, std::string& error);

} // namespace text3d
