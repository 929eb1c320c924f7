// CreditsScene.h -- the sixth scene: 64 beats of pistons carrying the names.
//
//   beats  0..56  the 16 x 16 pillar field (NamesEffect) moved by names time,
//                 through four camera set-ups that take turns every 12 beats;
//                 "tamocredits.png" fades in and out in the lower left corner
//                 strictly between beats 2 and 20; at beat 32 the pillars
//                 are reset into the pattern that regroups the names
//   beats 56..64  the camera swings from the top view down to a low view
//                 while the field melts into the bugs scene's terrain grid
// After 10 s the picture is grabbed into "Capture5" for the end scene.
// Relies on the Scene beat clock and rhythm animation 1 (stepped at the
// timeline position), the shared light, pbuffer and circle mask, and the
// terrain the bugs scene hands over at loading (setCreditsTerrain).
#pragma once

#include "resources/TextureHolder.h"
#include "scenes/Scene.h"

#include <memory>

class DemoResources;
class FractalTerrain;
class NamesEffect;

// Gives the credits scene the terrain its ending lands on. Called once at
// loading, right after the bugs scene that owns the terrain is built.
void setCreditsTerrain(Scene* credits, FractalTerrain* terrain);

// The alpha of "tamocredits.png" at beat b: 3·sin over the window 2..20,
// capped at 1; 0 outside the open window.
float creditsImageAlpha(long double beats);

class CreditsScene : public Scene {
public:
    // Runs at loading step 0 with a current GL context, before the bugs scene.
    explicit CreditsScene(DemoResources* resources);
    ~CreditsScene() override;

    // One frame at local time t (seconds); 1 once t reaches the duration.
    int render(float t) override;

    // "tamocredits.png" over the lower left corner of the picture (x 0..400,
    // y 320..480 from the top) at the given alpha, with the blending set.
    void drawCreditsImage(float alpha);

    std::unique_ptr<NamesEffect> names;
    TextureHolder creditsImage{GL_TEXTURE_RECTANGLE_NV}; // "tamocredits.png", 400 x 160

private:
    void ending(float c);
    // Clears, sets the camera of beat b (orbit angle, t in seconds) and draws
    // the field.
    void drawField(long double b, float t, float orbit);
    // Draws every pass of the scene once, invisibly, at loading.
    void warmUpDriver();
};
