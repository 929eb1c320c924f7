// GreetsScene.h -- the fifth scene, 32 beats: fifteen flash rings around the
// origin and the eight greeting cards, one per four beats, seen through four
// cameras cross-faded by the rhythm level (the card once, over all of them,
// in the camera's frame), with a black-on-white inset of the same elements
// from a fixed camera in the top right corner.
//
// Relies on the Scene beat clock and rhythm pulse, the shared pbuffer and
// 512 x 512 screen copy for the inset, and "Capture4" for the end scene.
#pragma once

#include "model/Mat4.h"
#include "model/Vec3.h"
#include "scenes/Scene.h"

#include <memory>
#include <vector>

class DemoResources;
class FlashRing;
class GreetCard;

// Weight of camera pass 1..4 at θ = 10·rhythmLevel: sin θ, sin(θ + 1.570795),
// sin(θ + 3.14159), sin(θ + 4.712385); a pass is drawn when it is positive.
float greetsPassWeight(int pass, float theta);
// Eye and look-at target of camera pass 1..4 at θ (up is +Y in every pass).
void greetsPassCamera(int pass, float theta, Vec3& eye, Vec3& target);
// The card shown at card position p (beats / 4): floor(p) for p in [0, 8),
// else -1.
int greetsCardAt(long double cardPosition);

class GreetsScene : public Scene {
public:
    // Runs while the timeline is loaded, with a current GL context.
    explicit GreetsScene(DemoResources* resources);
    ~GreetsScene() override;

    // One frame at local time t (seconds); 1 once t reaches the duration.
    int render(float t) override;
    // Draws the passes' rings and card and the inset's frame once with the
    // frames' state; the pbuffer's picture and the shared copy are left alone.
    void warmUp() override;

    std::vector<std::unique_ptr<FlashRing>> rings; // ring k has size 10 + k
    std::vector<std::unique_ptr<GreetCard>> cards; // card i shows line i
    long double cardPosition = 0; // beats / 4: card i shows while in [i, i + 1)
    Vec3 eye = {0, 0, 0};         // eye of the pass being drawn
    Mat4 view = matIdentity();    // view matrix of the pass being drawn

private:
    // Additive blending, no depth test, the passes' perspective.
    void setUpPasses();
    void drawInset(int card, float f);
    // The inset picture in the window: the copy, half bright, in its frame.
    void drawInsetFrame();
};
