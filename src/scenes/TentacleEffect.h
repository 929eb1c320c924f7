// TentacleEffect.h -- the creature as the end scene shows it: lit by a
// shadow-casting spotlight that jumps between the corners of a rotating
// triangle, or as glowing lines only.
//
// The lit draw bends on the processor: the bent quads go into the light's
// shadow map and the depth buffer, then line strips on the same points are
// drawn where no quad is in front of them, textured by the shadow map and
// the "CircleMask" spot. The spot's cone is narrow: it lights a pool on the
// creature's middle. A line in shadow or outside the pool keeps a dim
// ambient green, a lit one flares pale with the light, so the creature
// always reads, the pool of light stands out and its shadows show as
// darker stretches. The line draw bends on the card (TentacleSet's
// vertex program). Relies on the shared "ShadowLight" and "PBuffer512x512".
#pragma once

#include "model/Mat4.h"
#include "model/Vec3.h"
#include "scenes/TentacleSet.h"
#include "render/Effect.h"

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
    // The creature as lines in the current camera, through the card path:
    // glowing passes added under additive blending, wide to thin. `passes`
    // picks some of them (the others are drawn elsewhere and added; without
    // full lines there is no middle pass); the state left is the same.
    static constexpr unsigned kWideLines = 1, kMiddleLines = 2, kThinLines = 4;
    static constexpr unsigned kAllLines = kWideLines | kMiddleLines | kThinLines;
    void drawLines(float t, unsigned passes = kAllLines);

    // The light's intensity for beat position a: sin(9.42477·o) with
    // o = fmod(0.05·a², 4/3); negative for part of every cycle.
    static float lightIntensityAt(float a);
    // Which corner holds the light at beat position a (0, 1 or 2).
    static int lightCornerAt(float a);
    // How bright the spot is for a light intensity: |intensity|, so the
    // light flares up at every corner it jumps to (0..1).
    static float spotFlare(float intensity);
    // Green of a lit line for a light intensity: the ambient level plus the
    // flare on top; a line in shadow gets kAmbient.
    static float litGreen(float intensity);

    static constexpr float kAmbient = 0.15f;   // green of a line in shadow or outside the spot
    static constexpr float kPale = 0.55f;      // red and blue of a fully lit line
    static constexpr float kSpotFov = 10;      // the spot's cone, degrees
    static constexpr float kWideAlpha = 0.25f; // the 4-pixel glow pass
    static constexpr float kThinAlpha = 0.75f; // the 1-pixel pass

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
