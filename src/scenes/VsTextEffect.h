// VsTextEffect.h -- the intro's opening: two white 3D words of "vs.3ds"
// standing on a 500 x 500 line grid, seen through up to four of the file's
// cameras at once, each as bright as its bar-animation weight.
//
// Relies on Model3ds for the cameras and object nodes, lib3ds for the two
// meshes (compiled into display lists at load time) and the scene's bar
// animations, which it steps bar by bar.
#pragma once

#include "resources/DisplayListHolder.h"
#include "render/Effect.h"

#include <memory>

class DemoResources;
class Model3ds;
class swfScript;

// Which bar animation plays at beat b: bars cycle (0, 1, 0, 2), four beats
// each, so the cycle restarts every 16 beats.
int barAnimationFor(long double beats);
// The bar animations' frame at beat b: sixteen frames per beat, four beats.
double barFrame(long double beats);

class VsTextEffect : public Effect {
public:
    // Needs a current GL context: compiles the text and grid lists.
    explicit VsTextEffect(DemoResources* resources);
    ~VsTextEffect() override;

    // x is the scene's beat position, not seconds. Returns 0.
    int render(float x) override;
    // Draws the lists once at each width render uses, with the current
    // matrices and blending, and changes nothing else (a loading warm-up).
    void warmUp() const;

    DemoResources* resources;
    DisplayListHolder gridList;
    DisplayListHolder textLists[2]; // edges of "Text01" and "Text02"
    std::unique_ptr<Model3ds> vsModel;
    swfScript* bars[3] = {nullptr, nullptr, nullptr}; // the scene's, not owned
    float* weights[4] = {nullptr, nullptr, nullptr, nullptr}; // camera weights
    float level = 0;                                   // the scene's rhythmLevel
};
