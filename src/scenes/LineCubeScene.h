// LineCubeScene.h -- the third scene: the spline ribbons in their turning
// cube, seen through up to four weighted cameras of "linecube.3ds" at once,
// over a floating disc that carries a head-on view of the ribbons, a polar
// grid and twenty cells lit along a rose curve with the pulse.
//
//   beats  0..28  Camera01..Camera04, each as bright as its layer alpha in
//                 "linecube.swf", which is played at 8 x the rhythm level
//   beats 28..32  "Camera05" alone, oriented by the model's up vector
//   beats 4..16.5 and 20..28  "tamo1.png", then "tamo2.png" fade in and out
// After 1 s the picture is grabbed into "Capture2" for the end scene.
// Relies on the Scene beat clock and rhythm pulse, the shared pbuffer, its
// 512 x 512 screen copy and the circle mask, Model3ds cameras and the
// animation player.
#pragma once

#include "model/Vec3.h"
#include "resources/DisplayListHolder.h"
#include "scenes/Scene.h"

#include <memory>

class COverlayImage;
class DemoResources;
class Model3ds;
class SplineRibbons;
class TextureHolder;
class swfScript;

class LineCubeScene : public Scene {
public:
    static constexpr int ringCount = 10;
    static constexpr int spokeCount = 20;
    static constexpr int maxRosePoints = 300;

    // Runs while the timeline loads, with the window's context current; the
    // ribbons take their random draws here.
    explicit LineCubeScene(DemoResources* resources);
    ~LineCubeScene() override;

    // One frame at local time t (seconds); 1 once t reaches the duration.
    int render(float t) override;

    // The camera passes of one frame at `beat` with the current layer
    // colours: each camera with a non-zero weight, or "Camera05" alone from
    // beat 28; `a` is 8 x the rhythm level. Needs `pulse` set.
    void drawCameraPasses(float t, float a);
    // The disc, the grid and the lit cells, 20 units below the ribbons.
    void drawLineCube();
    // Fills one cell of the polar grid; ring and spoke wrap around.
    void drawCell(int ring, int spoke);

    // The cells the trail lights for the current `pulse`: the twenty rose
    // points from the pulse's place on, each with its three turned copies,
    // every cell once with the brightest alpha it gets (0..0.75, times
    // cubeWeight when drawn). Returns the count (at most 80).
    struct LitCell {
        int ring, spoke; // wrapped: 0..ringCount-1, 0..spokeCount-2
        float alpha;
    };
    int litCells(LitCell* cells) const;

    // The ribbons' parameter in the camera passes for the pulse `a`
    // (8 x the rhythm level): half of it, moved on by ribbonShift so that
    // the rhythm's floor (level 0.06) shows the strokes spread through the
    // whole cube rather than squeezed into a column, and its peaks push
    // them out onto the cube's faces.
    static float cameraRibbonParameter(float a);
    static constexpr float ribbonShift = 0.55f;

    // The cell (ring, spoke) a point of the plane falls into; a point at the
    // origin counts as angle 0.
    static void cellOf(float x, float y, int& ring, int& spoke);

    std::unique_ptr<swfScript> animation;    // "linecube.swf"
    float layerColours[4][4] = {};           // RGBA of layers 1..4; alpha = camera weight
    std::unique_ptr<Model3ds> model;         // "linecube.3ds"
    std::unique_ptr<SplineRibbons> ribbons;
    TextureHolder* mask = nullptr;           // the shared "CircleMask"
    DisplayListHolder gridList;
    Vec3 rosePoints[maxRosePoints] = {};     // one per grid cell the rose enters, z = 0
    int rosePointCount = 0;
    std::unique_ptr<COverlayImage> overlay1; // "tamo1.png"
    std::unique_ptr<COverlayImage> overlay2; // "tamo2.png"
    float cubeWeight = 0;                    // weight of the camera pass being drawn
    float beat = 0;                          // beatsAt(t) of the current frame
    float pulse = 0;                         // rhythmLevel at the start of the frame
    float ribbonX = 0;                       // the camera passes' ribbon parameter this frame

    // The camera passes of the last frame, in drawing order.
    const char* passCameras[4] = {};
    float passWeights[4] = {};
    int passCount = 0;

private:
    // The head-on ribbons into the pbuffer, and its copy into the shared
    // 512 x 512 texture (drawn first, copied once the passes' ribbons are
    // set up).
    void drawHeadOn(float a);
    void copyHeadOn();
    // Draws its passes once at construction, so the driver compiles their
    // state combinations while the show loads.
    void warmUpDriver();
};
