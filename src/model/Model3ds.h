// Model3ds.h -- one 3DS scene file with its cameras and object nodes.
//
// A scene keeps one Model3ds per file. Each frame it evaluates the file's key
// frames (lib3ds) at a frame number of its own, then lets a named camera set
// the GL projection and model-view matrices, reads a camera's matrix or
// position, or applies an object node's animated matrix before drawing.
// The files are authored Z-up; every camera operation turns them to GL's
// Y-up with a -90 degree rotation about X applied first.
//
// A model whose file failed to load behaves as an empty file: no camera or
// node is ever found, and the operations change nothing.
#pragma once

#include "model/Mat4.h"
#include "model/Vec3.h"

struct Lib3dsFile;
class DataStore;

class Model3ds {
public:
    // Loads the 3DS member `path` through the data store.
    Model3ds(const char* path, DataStore* resources);
    ~Model3ds();
    Model3ds(const Model3ds&) = delete;
    Model3ds& operator=(const Model3ds&) = delete;

    // Sets every node to its values at key-frame `frame` (file frame units).
    // The last evaluation wins for everything read afterwards.
    void evaluate(float frame);
    // Projection from the camera's field of view, model-view from its position,
    // target and roll. Leaves the model-view mode selected. Does nothing when
    // the camera or its target node is missing.
    void applyCamera(const char* name, int width, int height);
    // As applyCamera, but oriented by `up` instead of the camera's roll.
    void applyCameraWithUp(const char* name, int width, int height);
    // The camera node's position; the origin when there is none.
    Vec3 cameraPosition(const char* name);
    // The camera's view matrix as lib3ds builds it (no Z-up turn, no GL).
    // All zeros but m15 = 1 when the camera or its target is missing.
    Mat4 cameraMatrix(const char* name);
    // Multiplies the current GL matrix by the object node's matrix and moves
    // by minus its pivot; nothing happens for an unknown name.
    void applyObjectNode(const char* name);

    float nearPlane = 0.1f;  // near clipping distance of camera projections
    float farPlane = 300.0f; // far clipping distance
    Vec3 up{0, 1, 0};        // used only by applyCameraWithUp
    Lib3dsFile* file = nullptr; // null when loading failed
};

// Blends one quad over the whole picture in the current colour, with an
// orthographic projection (origin top left, y down) left in place and
// blending (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA) left enabled.
void drawOverlayQuad(int width, int height);
