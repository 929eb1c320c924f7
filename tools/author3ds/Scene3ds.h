// Scene3ds.h -- a 3DS scene put together in code, and its writing through
// lib3ds's own writer.
//
// Generators build a Scene (meshes, cameras, object nodes, the frame range)
// and write it; the text description of SceneText.h fills the same Scene.
// Tracks are sampled every `bake` frames into 3DS keys (Tracks.h), so the
// engine's lib3ds evaluation reproduces them. The file is Z-up, as the
// engine expects of every 3DS file.
#pragma once

#include "Tracks.h"

#include <array>
#include <string>
#include <vector>

struct Lib3dsFile;

namespace author3ds {

// A triangle mesh. Points are given in the mesh's own coordinates; `matrix`
// (column-major, identity by default) places the mesh in the world, and the
// file stores the points transformed by it, as 3DS does.
struct Mesh {
    std::string name;
    std::vector<Point3> points;
    std::vector<std::array<int, 3>> faces; // point indices, counter-clockwise
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // Appends the 8 corners and 12 triangles of an axis-aligned box.
    void addBox(Point3 low, Point3 high);
};

// A camera: its camera node (position, field of view, roll) and its target
// node (the point looked at), both named `name`.
struct Camera {
    std::string name;
    VectorTrack position;
    VectorTrack target;
    ScalarTrack fov;  // vertical field of view in degrees; 45 when empty
    ScalarTrack roll; // degrees; positive turns the picture clockwise; 0 when empty
    int bake = 1;     // sampling step in frames; 0 writes the keys as they are

    // One key on every track given, at once (the usual way to stage a shot).
    void key(int frame, Point3 position, Point3 target, Ease ease = {});
};

// An object node: named like the mesh it moves (or any name, for a node
// that only carries a transform), with its pivot and animated transform.
// The node's matrix is parent · translate(position) · rotation · scale.
struct ObjectNode {
    std::string name;
    std::string parent; // an earlier object node, or empty
    Point3 pivot;
    VectorTrack position;  // (0, 0, 0) when empty
    RotationTrack rotation; // rest pose when empty
    VectorTrack scale;     // (1, 1, 1) when empty
    int bake = 1;          // as for cameras
};

struct Scene {
    int firstFrame = 0;  // the animation segment
    int lastFrame = 100;
    std::vector<Mesh> meshes;
    std::vector<Camera> cameras;
    std::vector<ObjectNode> objects;

    Mesh& addMesh(const std::string& name);
    Camera& addCamera(const std::string& name);
    ObjectNode& addObject(const std::string& name);
};

// Checks names, counts, indices and parents; false with a message that names
// the offending item.
bool checkScene(const Scene& scene, std::string& error);
// A new lib3ds file holding the scene (free it with lib3ds_file_free), or
// null with a message.
Lib3dsFile* buildFile(const Scene& scene, std::string& error);
// The scene as .3ds bytes, written by lib3ds_file_write.
bool writeBytes(const Scene& scene, std::vector<unsigned char>& bytes, std::string& error);
// Any lib3ds file object as .3ds bytes (a built file changed by hand).
bool writeLib3dsBytes(Lib3dsFile* file, std::vector<unsigned char>& bytes, std::string& error);
// The scene as a .3ds file.
bool writeFile(const Scene& scene, const std::string& path, std::string& error);

} // namespace author3ds
