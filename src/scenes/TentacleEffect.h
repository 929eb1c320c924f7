// TentacleEffect.h -- the creature as the end scene shows it: lit by a
// shadow-casting spotlight that jumps between the corners of a rotating
// triangle, or as glowing lines only.
//
// The lit draw bends on the processor: the bent quads go into the light's
// shadow map and the depth buffer, then line strips on the same points are
// drawn where their depth equals the quads', textured by the shadow map and
// the "CircleMask" spot. The line draw bends on the card (TentacleSet's
// vertex program). Relies on the shared "ShadowLight" and "PBuffer512x512".
#pragma once

#include "model/Mat4.h"
#include "model/Vec3.h"
#include "scenes/TentacleSet.h"
#include "timeline/Effect.h"

class DemoResources;
class PBuffer;
class ShadowLight;
class TextureHolder;

class TentacleEffect : public Effect {
public:
    explicit TentacleEffect(DemoResources* resources);

    int prepareFrame() override { return 0; }
    int onChar(int, int, int) override { return 0; }
    // The lit creature in the current camera; a is the beat position. 0.
    int render(float a) override;

    // a: beat position (moves the light), b: rhythm time (bends the creature).
    void lightAndShadow(float a, float b);
    void prepareLines(float b);
    // The creature as lines in the current camera, through the card path.
    void drawLines(float t);

    // The light's intensity for beat position a: sin(9.42477·o) with
    // o = fmod(0.05·a², 4/3); negative for part of every cycle.
    static float lightIntensityAt(float a);
    // Which corner holds the light at beat position a (0, 1 or 2).
    static int lightCornerAt(float a);

    DemoResources* resources;
    TextureHolder* circleMask;
    Mat4 model;
    TentacleSet set;
    ShadowLight* light;
    PBuffer* pbuffer;
    Vec3 corners[3];
    int fullLines = 1; // the scene's quality flag: wide glow passes in drawLines

private:
    void litLines();
};
