// PlaneScene.h -- the second scene: a flight down a morphing wireframe valley.
//
// A 64 x 64-cell landscape (two ridges either side of a flat floor line)
// grows out of the ground over the first two beats, then morphs between four
// random landscapes with rhythm animation 3. A hundred white streaks race
// along closed B-splines; at full quality "scroller.jpg" is draped over rows
// 6..57 and slides sideways. The four cameras of "plane.3ds" see it, weighted
// by the alpha of layers 1..4 of "plane.swf". While the shared "white" flag
// is up the picture turns to dark lines on white (the first raise of the run
// is swallowed). After 10 s the picture is grabbed into "Capture1".
#pragma once

#include "curves/ClosedBSpline.h"
#include "model/Vec3.h"
#include "resources/TextureHolder.h"
#include "scenes/Scene.h"

#include <cstdint>
#include <memory>

class DemoResources;
class Model3ds;
class swfScript;

// Fills one 65 x 65 landscape (point (c, r) is element c + 65 r) from the
// program's random sequence: ridges seeded at height 15 on columns 0 and 64,
// the floor column 32 left at -1 apart from its three seeds at 0.
void generateValley(Vec3* terrain);

// The rows the scroller is draped over: strips first .. end - 1, each from
// row i to i + 1, so the picture spans rows first .. end (6 .. 57 for 64).
struct ScrollerRows {
    int first, end;
};
ScrollerRows scrollerRows(int rows);

class PlaneScene : public Scene {
public:
    static constexpr int kSide = 65;               // grid points per row and column
    static constexpr int kPoints = kSide * kSide;

    // Runs at loading step 1 with a current GL context.
    explicit PlaneScene(DemoResources* resources);
    ~PlaneScene() override;

    // One frame at local time t (seconds); 1 once t reaches the duration.
    int render(float t) override;

    // mesh = terrains[i] blended towards terrains[(i + 1) mod 4] by the
    // fraction of x (x taken mod 4), heights scaled by min(s², 1).
    void morphValley(float x, float s);

    int cols = 64, rows = 64;
    std::unique_ptr<Vec3[]> terrains[5]; // only 0..3 are shown; 4 keeps the random sequence
    std::unique_ptr<Vec3[]> mesh;        // the landscape drawn this frame
    std::unique_ptr<Model3ds> planeModel; // "plane.3ds": Camera01..Camera04
    std::unique_ptr<swfScript> planeAnim; // "plane.swf"
    float cameraWeight[4][4] = {};        // RGBA of layers 1..4; alpha = weight of camera n
    ClosedBSpline streaks[100];
    TextureHolder scroller{GL_TEXTURE_2D}; // "scroller.jpg", DXT1
    // Leave out the scroller's quads that only reach black texels while it
    // adds light: they add exactly nothing (on by default; tests compare).
    bool skipDarkScroller = true;

    int scrollerWidth = 0, scrollerHeight = 0; // texels; 0 when not read back
    std::unique_ptr<std::uint32_t[]> rowStrips; // strip r: r·65 + c, c = 0..64
    std::unique_ptr<std::uint32_t[]> colStrips; // strip c: c + 65·r, r = 0..64
    // The strips as one multi-draw each: 65 counts of 65, pointers into the lists.
    GLsizei stripCounts[kSide] = {};
    const void* rowStripPointers[kSide] = {};
    const void* colStripPointers[kSide] = {};

private:
    void drawView(float weight);
    // Draws its passes once at construction, so the driver compiles their
    // state combinations while the show loads.
    void warmUpDriver();
    void drawStreaks(float a);
    void drawScrollerStrips(float s0, bool skip);

    void readScrollerTexels();

    // True when the scroller quad between texture coordinates s0..s1 and
    // t0..t1 (any order) may reach a texel that is not black.
    bool scrollerLit(float s0, float s1, float t0, float t1) const;

    Vec3 streakPoints[100][4]; // this view's head-to-tail samples of each streak

    // Lit texels of the scroller as decoded by the driver, summed over
    // (0, 0)..(x, y): (width + 1) x (height + 1), empty when unknown.
    std::unique_ptr<int[]> litTexelSums;
};
