// TextModel.h -- a group logo from a 3DS mesh, drawn as a wobbling wireframe.
//
// The mesh "Text01" of a 3DS file sits inside a 4x4x4 lattice of control
// points; `animate` blends the lattice between four key shapes and moves
// every mesh point through the trivariate cubic Bezier volume it spans. The
// wireframe is drawn from client-side vertex arrays with one glDrawElements,
// in the caller's colour, width, blending and matrices.
// Relies on lib3ds (meshes, matrix inverse), the data store's load3ds and the
// program's pseudo-random sequence (the key shapes draw from it).
#pragma once

#include "model/Vec3.h"
#include "render/Effect.h"

#include <cstdint>
#include <vector>

class DemoResources;
struct Lib3dsFile;

class TextModel : public Effect {
public:
    // How a model's key shapes push the lattice rows above the bottom back
    // and forth in depth.
    struct KeyShapeRule {
        bool cosine;           // cos((i + l)·pi/2) instead of sin
        unsigned offsetShapes; // bit i set: key shape i carries the offset
        float offsetScale;     // offset = scale · h, h within ±depth/2
    };

    int prepareFrame() override { return 0; }
    int onChar(int, int, int) override { return 0; }

    // Sets `lattice` for position x on the key-shape cycle and recomputes
    // `deformedPositions`. What x means is the variant's (keyPosition).
    void animate(float x);

    // True when the model could not be built; it then draws nothing.
    bool empty() const { return faceCount == 0; }

    DemoResources* resources;
    std::vector<uint32_t> indices;       // 3·faceCount corner indices, face after face
    int faceCount = 0;
    int vertexCount = 0;
    std::vector<Vec3> basePositions;     // mesh points mapped into the box's unit cube
    std::vector<Vec3> deformedPositions; // what is drawn
    Vec3 lattice[64];                    // point (a, b, c) is element c·16 + b·4 + a
    Vec3 keyLattices[4][64];             // the four key shapes, indexed like lattice
    Vec3 boxMin, boxMax;                 // bounding box of the mesh, mesh coordinates

protected:
    // Loads `fileName` through the data store and builds the model.
    TextModel(DemoResources* resources, const char* fileName, const KeyShapeRule& rule);
    // Builds the model from an already loaded file (the caller keeps it).
    TextModel(DemoResources* resources, Lib3dsFile* file, const char* fileName,
              const KeyShapeRule& rule);

    // Position on the key-shape cycle, in [0, 4), for the argument of animate.
    virtual float keyPosition(float x) const = 0;

    // Every triangle edge as a line, in the current GL state.
    void drawWireframe() const;

private:
    void build(Lib3dsFile* file, const char* fileName);
    void buildKeyLattices(const KeyShapeRule& rule);
    void startUndeformed();
    void deform();
};

// x taken into [0, 4), negative values included; anything not finite gives 0.
float wrapKeyPosition(float a);
