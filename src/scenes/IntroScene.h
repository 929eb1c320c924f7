// IntroScene.h -- the first scene: 32 beats in four windows of the beat clock.
//
//   beats  0..8   the two words of "vs.3ds" on their grid (VsTextEffect)
//   beats  8..20  the "tamo.3ds" logo as a green wobbling wireframe through
//                 cameras 1 to 4, chosen and weighted by the bar animations
//   beats 20..28  the logo through "Camera05", gated and faded by "bar3.swf"
//   beats 28..32  the logo's frame flattening into a floor square with a grid,
//                 the letters dissolving meanwhile (until beat 30.67)
// At beat 21.25, the logo filling the picture, it is grabbed into "Capture0"
// for the end scene.
// Relies on the Scene beat clock and rhythm pulse, Model3ds cameras, the
// TextModelTamo logo and the animation player for the bar weights.
#pragma once

#include "scenes/Scene.h"

#include <memory>

class DemoResources;
class Model3ds;
class TextModelTamo;
class VsTextEffect;
class swfScript;

// The window beat b falls into: 0 (b < 8), 1 (8 <= b < 20), 2 (20 <= b < 28),
// 3 (b >= 28, and anything else).
int introWindow(long double beats);
// "Camera05"'s key-frame in the third window: 90 at beat 20, 6.25 more per
// beat, never past 129.
float finalCameraFrame(long double beats);

class IntroScene : public Scene {
public:
    // Runs at loading step 0 with a current GL context.
    explicit IntroScene(DemoResources* resources);
    ~IntroScene() override;

    // One frame at local time t (seconds); 1 once t reaches the duration.
    int render(float t) override;
    // Draws the words, the logo and the floor once with the frames' state.
    void warmUp() override;

    std::unique_ptr<Model3ds> tamoModel;   // "tamo.3ds": cameras and the logo's node
    std::unique_ptr<TextModelTamo> logo;
    float barWeight[4][4] = {};            // RGBA of layers 1..4; alpha = camera weight
    float finalWeight[4] = {};             // RGBA of "bar3.swf" layer 1; alpha gates Camera05
    std::unique_ptr<swfScript> bars[4];    // "bar0.swf" .. "bar3.swf"
    std::unique_ptr<VsTextEffect> vsText;

private:
    void drawLogo(float alpha);
};
