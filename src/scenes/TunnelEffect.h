// TunnelEffect.h -- the tube of the tunnel scene: rings, a live wall, tiles.
//
// The tube runs along its local -z axis from the camera on, radius 30: white
// rings with 20 struts each at every 20 units (fixed places along the flight,
// whatever the camera's position), a wall of 20 quads textured with a live
// picture of the spline ribbons, and ten tiles chasing each other over the
// wall along a Lissajous path. Every frame the ribbons are drawn into the
// shared off-screen buffer, whose picture is only darkened by a quarter
// first (the trails), and copied into the shared 512 x 512 texture that
// the wall shows. The owner sets the pbuffer, copy and camera position
// before each render; render's parameter is the owner's rhythm level
// (0..10), which moves the ribbons and turns the wall (and nudges the tiles).
// Needs the window's GL context current for construction and render.
#pragma once

#include <functional>

#include "model/Vec3.h"
#include "resources/DisplayListHolder.h"
#include "scenes/SplineRibbons.h"
#include "render/Effect.h"

class CopyScreenTexture;
class DemoResources;
class PBuffer;

// One cell of the wall: between rings `ring` and ring + 1, and wall quads
// `wall` and wall + 1. Both 0..19.
struct TileCell {
    int ring, wall;
};

// The ten successive distinct cells of the Lissajous path from phase p on,
// the head first (the trail lies where the head was at larger phases); returns
// how many it found: 10, or fewer only when p is not a finite number or so
// large that the path no longer advances. Rings stay within 3..8, ahead of
// the camera and short of the fog; wall cells go all round (0..19).
int lissajousTiles(float p, TileCell cells[10]);

// The tiles' phase on their path at scene time t: it falls steadily, so the
// head leads its trail and moves by well under a cell a frame.
float tileChasePhase(float t);

// How far the tiles turn (radians) at rhythm level x: a nudge on the beat.
float tileTurn(float x);

class TunnelEffect : public Effect {
public:
    explicit TunnelEffect(DemoResources* resources);

    // One frame of the tube for rhythm level x; draws in the current
    // model-view frame (the tube's axis is its z) and returns 0.
    int render(float x) override;

    // Local z of ring `ring` (a float for the tiles' edges): 20 units apart
    // from the last multiple of 20 at or behind the camera (towards 0 for a
    // negative position), so the rings keep their places along the flight.
    float ringDepth(float ring) const;

    DemoResources* resources;
    PBuffer* pbuffer = nullptr;         // "PBuffer512x512", set by the owner every frame
    CopyScreenTexture* copy = nullptr;  // "CopyScreen512x512", set by the owner every frame
    SplineRibbons ribbons;              // drawn into the off-screen buffer
    DisplayListHolder ringList;         // one ring with its struts
    float radius = 30.0f;
    Vec3 cameraPosition{0, 0, 0};       // set by the owner every frame; y runs along the tube
    float chasePhase = 0;               // the tiles' phase (tileChasePhase), set by the owner every frame
    int segments = 20;                  // wall quads around the tube
    int length = -400;                  // extent of the tube along its local z
    int rings = 20;                     // rings drawn
    // CPU work of the owner's for this frame, run while the driver draws the
    // ribbons (between the tiles and the copy); empty for none.
    std::function<void()> whileRibbonsDraw;

    // The steps of render, in order.
    void drawOffscreenRibbons(float x); // into the pbuffer
    void drawRings();
    void drawTiles(float x);
    void copyOffscreenRibbons(); // the pbuffer's picture into copy
    void drawWall(float x);
};
