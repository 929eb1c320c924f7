// FlashRing.h -- a half-ring band of glowing lines that turns with the music
// and now and then flashes: while its flash timer runs it brightens and
// darkens once along a sine, and three jittered lightning strokes cross it.
//
// Relies on the program's one random sequence (tilts, spins, flash starts and
// the jitter table, drawn in construction order) and a current GL context for
// the first ring, which compiles the outline list every ring draws.
#pragma once

#include "model/Vec3.h"
#include "render/Effect.h"

#include <cstdint>

class DemoResources;

// Brightness of a flash with `flashTimer` left: sin(flashTimer/2 · 3.14159),
// 0 at both ends of a two-unit flash, 1 at its middle.
float flashBrightness(float flashTimer);

class FlashRing : public Effect {
public:
    // Draws tiltZ, tiltX, spinZ, spinX; the first ring of the process also
    // fills the jitter table and compiles the shared outline.
    FlashRing(DemoResources* resources, float size);

    // Once per frame: starts a flash now and then, rebuilds the strokes while
    // one runs, and turns the ring by the change of `drive` (radians).
    void updateRing(float drive);
    // Draws the ring while its flash runs (time is ignored) and runs the flash
    // down by one draw. Returns 0.
    int render(float time) override;

    float tiltZ;          // radians
    float tiltX;          // radians
    float size;           // about the radius; the outline is drawn at size/10
    float weight = 0;     // the pass's weight, set before each render
    float lastDrive = 0;  // drive angle of the previous update
    float flashTimer = 0; // flash time left, 0..2; drawn only while above 0
    std::int32_t strokePoints = 5;
    std::int32_t strokeCount = 3;
    Vec3 strokes[3][5] = {};
    float spinZ;               // ±0.5: turn per radian of drive
    float spinX;
    unsigned char inverted = 0; // 1: black (for the white inset); 0: green and white

private:
    void strokeVertex(int stroke, int j, float g, float c) const;
};
