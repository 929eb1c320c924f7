// NamesEffect.h -- the credits scene's 16 x 16 field of pistons, the name
// tiles on its middle block, the lit and shadowed pass, and the ending that
// melts the field into the terrain's line grid.
//
// Every pillar (NameBlock) draws two values of the program's random sequence
// when built (its height, then its direction), row after row. The first one
// built loads "names.jpg" into the rectangle texture all pillars share. The
// lit pass needs the shared "ShadowLight" and "CircleMask"; its shadow map is
// drawn straight into the light's depth texture.
// The pillars move with "names time" handed to advance(): heights carry over
// from frame to frame.
#pragma once

#include "model/Vec3.h"
#include "render/Effect.h"

#include <GL/gl.h>

#include <memory>
#include <vector>

class DemoResources;
class FractalTerrain;
class PBuffer;
class ShadowLight;
class TextureHolder;

// One square pillar, standing on y = 0 at the origin of the current matrix.
class NameBlock : public Effect {
public:
    // Labels -8..7; the 9 x 4 pillars with row label -1..2 and column label
    // -4..4 carry a tile of "names.jpg" on top.
    NameBlock(DemoResources* resources, int columnLabel, int rowLabel);

    // A solid box (four sides and the top) or five outline loops, by solidMode.
    int render(float) override;
    // Moves by dt units of names time (either sign), bouncing between 0 and
    // maxHeight.
    void step(float dt);
    bool carriesTile() const;

    DemoResources* resources;
    float upSpeed = 16.0f;    // units per unit of names time
    float downSpeed = -24.0f;
    float height;             // 0..maxHeight
    float velocity;           // upSpeed or downSpeed
    int columnLabel, rowLabel; // -8..7

    // Shared by all pillars, for the whole run.
    static float maxHeight;  // 50
    static float blockWidth; // 10; the ending narrows it for a moment
    static float blockDepth; // 10
    static bool solidMode;   // true: boxes; false: outlines
    static bool texturedTops; // false while drawing the shadow map (depth only)
    // "names.jpg", a rectangle texture addressed in pixels.
    static TextureHolder& namesImage();
};

class NamesEffect : public Effect {
public:
    explicit NamesEffect(DemoResources* resources);
    ~NamesEffect() override;

    // The solid pass, the lit pass (when lighting is set) and the glowing
    // outlines, with the blend function and camera the caller set. Returns 0.
    int render(float) override;
    // Moves every pillar to names time f (jumps of more than 1 count as no
    // movement) and, when lighting is set, circles the light and draws the
    // shadow map.
    void advance(float f);
    // The shadow map of the field as it stands, from the light as placed
    // (advance calls it); nothing without lighting.
    void drawShadowMap();
    // Every pillar to half height, moving by the rule of its labels.
    void resetPattern();
    // The ending at c = 0..1: pillars sink and narrow, the field fades and a
    // 128 x 64 grid moves from the pillar tops onto the terrain's points.
    void meltInto(float c);
    // All 256 pillars, row after row, at x = (c - 7)·blockWidth, z = (r - 8)·blockDepth.
    void drawBlocks();

    NameBlock& block(int row, int column) { return *blocks[row * cols + column]; }

    DemoResources* resources;
    PBuffer* pbuffer;      // "PBuffer512x512" (the shadow map no longer goes through it)
    ShadowLight* light;    // "ShadowLight"
    int cols = 16, rows = 16;
    std::vector<std::unique_ptr<NameBlock>> blocks; // block (r, c) is r·16 + c
    TextureHolder* circleMask; // "CircleMask": the shape of the spot
    float fade = 1;            // scales the lit and outline passes
    std::vector<Vec3> grid;    // 128 x 64; row g, column j is g·64 + j
    FractalTerrain* terrain = nullptr; // the bugs scene's, handed over at loading
    float whiteness = 0;       // red and blue of the outline colour
    int lighting = 0;          // 1: lit pass and shadow map
    // The lit pass leaves out faces wholly outside the spot, where it would
    // add black (the picture is the same either way).
    bool skipOutsideSpot = true;

private:
    void litPass();
    void setUpLighting();

    // The field as vertex arrays, remade whenever a height or the pillars'
    // size changed: per pillar its four sides and top as quads (8 floats a
    // vertex: position, normal, texture coordinates) around the pillar's own
    // origin (faces) and placed in the field (worldFaces), and its five
    // outline loops as line segments (3 floats a vertex, own origin).
    void buildArrays();
    // Texture coordinates of the faces: (s0, t0) up to the first tile, the
    // tiles' own, white elsewhere.
    void setFaceTextureCoordinates(GLfloat s0, GLfloat t0);
    // The faces as built (each pillar at its own origin) or placed in the field.
    void pointAtFaces(bool textured, bool placed);
    void drawPerPillar(GLenum mode, int verticesPerPillar, int first, int count);
    void releaseArrays();
    void leaveCurrentAsDrawn(bool textured);
    void drawFacesSwitchingTexture(GLfloat s0, GLfloat t0);
    void drawLitBlocks();
    bool blackAddsNothing() const;
    bool outsideSpot(const GLfloat* quad) const; // four vertices of worldFaces

    std::vector<NameBlock*> tileBlocks; // the 36 with tiles, in drawing order
    std::vector<GLfloat> faces, worldFaces, lines;
    std::vector<int> tileTops;          // first vertex of each tile top in faces
    std::vector<float> builtHeights;    // what the arrays were made from
    float builtWidth = -1, builtDepth = -1;
    bool coordinatesBuilt = false;
    GLfloat builtS = 0, builtT = 0;
    bool whiteFound = false;            // a pure white 2 x 2 texel block at (whiteS, whiteT)
    GLfloat whiteS = 0, whiteT = 0;
    std::vector<GLint> litFirsts, tileFirsts;
    std::vector<GLsizei> litCounts, tileCounts;
};

