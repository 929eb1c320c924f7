// BugsScene.h -- the seventh scene: the bug swarm walking the fractal terrain.
//
// 96 beats. A camera cuts, and glides over one beat, between the cameras of
// "bug.3ds" and the two computed views "under" and "hunder"; "bug.swf",
// played at one frame per beat, picks them with its "setCamera" commands.
// Every bug walks towards a point taken from the red-free pixels of
// "lastEffect.jpg", so the swarm gathers into that picture by the end. After
// beat 4 "tamobugs.png" brightens the frame; the last two beats fade to
// black; at 10 s the picture is grabbed into "Capture6".
// Relies on FractalTerrain (also handed to the credits scene), Bug and
// drawSwarm, Model3ds cameras, the animation player and the beat clock.
#pragma once

#include "model/Mat4.h"
#include "model/Vec3.h"
#include "resources/TextureHolder.h"
#include "scenes/Scene.h"

#include <memory>
#include <string>

namespace platform {
class DrawWorker;
}

class Bug;
class DemoResources;
class FractalTerrain;
class Model3ds;
class swfScript;

// The camera state the "setCamera" command changes; one for the program.
struct BugCamera {
    std::string currentCamera = "Camera0";
    std::string previousCamera;
    float cameraBlend = 0; // 1 right after a cut, down to 0 over one beat
    float lastTime = 0;    // scene seconds of the previous frame
};
BugCamera& bugCamera();
// The "setCamera" handler's work: `name` becomes current, the old current
// camera the previous one (unless they were equal), and a glide begins.
void setBugCamera(const std::string& name);

// Fog is off only for the high views "Camera01" and "Camera02" (exact case).
bool bugFogFor(const std::string& cameraName);

class BugsScene : public Scene {
public:
    // Runs at loading step 0, right after the credits scene, with a current GL context.
    explicit BugsScene(DemoResources* resources);
    ~BugsScene() override;

    // One frame at local time t (seconds); 1 once t reaches the duration.
    int render(float t) override;
    // Draws the terrain and the swarm, with fog and without, and the two
    // overlays once with the frames' state; moves no bug and no camera.
    void warmUp() override;
    // The scene's overlay picture over the whole frame at this alpha.
    void drawOverlayImage(float alpha);

    // A named camera's position and view matrix at scene time t, in the
    // cameras' Z-up frame ("under" and "hunder" are computed, any other name
    // comes from "bug.3ds").
    Vec3 cameraPosition(const std::string& name, float t);
    Mat4 cameraMatrix(const std::string& name, float t);
    // The camera matrix of this frame, gliding after a cut; dt is the time
    // since the previous frame and runs the glide down.
    Mat4 viewMatrix(float t, float dt);

    std::unique_ptr<Model3ds> model;          // "bug.3ds"
    std::unique_ptr<FractalTerrain> terrain;  // also the credits scene's
    std::unique_ptr<swfScript> animation;     // "bug.swf", not looping
    int numBugs = 0, speed = 0, drawCount = 0; // from "bug.cfg"
    float alpha = 0;
    std::unique_ptr<Bug[]> bugs;              // numBugs of them
    TextureHolder overlay{GL_TEXTURE_RECTANGLE_NV}; // "tamobugs.png"
    // Contexts on threads of their own for the lattice and for the swarm's
    // wider passes; null where the platform draws on one context only.
    std::unique_ptr<platform::DrawWorker> groundWorker, swarmWorker;

private:
    // The lattice in the current camera: here, or handed to the worker,
    // which adds it onto the picture until addGround.
    void drawGround(float t);
    void addGround();
    // numBugs, speed, drawCount and alpha from "bug.cfg", bounded.
    void readSettings(DemoResources* resources);
    void chooseFinalPoints(DemoResources* resources);
};
