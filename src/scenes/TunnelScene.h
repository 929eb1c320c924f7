// TunnelScene.h -- the fourth scene: a flight down an endless tube, 32 beats.
//
// The camera of "tunnel.3ds", driven by the rhythm level, flies down the
// TunnelEffect's tube through fog; the wall shows the live spline ribbons.
// From beat 28 to the end the picture goes through the offset-texture
// distortion (full displacement at beat 28, half at the end), and a raised
// "white" flag sets it off too while raised and for half a second after.
// After 5 s the picture is grabbed into "Capture3" for the end scene.
// Relies on the Scene beat clock, rhythm pulse and shared render targets,
// Model3ds for the camera and the shared distortion ("SimpleDSDT",
// "MessDSDT").
#pragma once

#include "scenes/Scene.h"

#include <memory>

class DemoResources;
class Model3ds;
class TunnelEffect;

// Values that outlive the scene object: set at program start, never reset.
struct TunnelFlash {
    float previousTime = 0; // local time of the last frame, seconds
    float flashLeft = 0;    // seconds of distortion left after a "white" raise
    int whiteSeen = 0;      // raises of the flag swallowed so far (the first only)
};
// The process's one set of them.
TunnelFlash& tunnelFlash();

class TunnelScene : public Scene {
public:
    // Runs at loading step 3 with the window's GL context current.
    explicit TunnelScene(DemoResources* resources);
    ~TunnelScene() override;

    // One frame at local time t (seconds); 1 once t reaches the duration.
    int render(float t) override;

    std::unique_ptr<Model3ds> tunnelModel; // "tunnel.3ds": Camera01
    std::unique_ptr<TunnelEffect> tube;
    bool distorted = false; // the last frame ran the distortion

private:
    bool distortionDue(float t);
    void regenerateDistortion(float t);
    // Draws its passes once at construction, so the driver compiles their
    // state combinations while the show loads.
    void warmUpDriver();
};
