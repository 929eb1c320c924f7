// Bug.h -- one six-legged walker of the bugs scene's swarm, and the swarm's drawing.
//
// A bug is only its legs: six feet on the ground around the body and six knees
// half-way in and one unit up. It walks in steps of 1.5 units towards a
// target, lifting one leg at a time, and heads for its final point once it
// comes near it along z. Each opposite pair of legs is drawn as one curve
// bent and jittered by the vertex program "bug.vpc" (NV_vertex_program text,
// compiled through platform/glext/NvidiaGl.h). Relies on the terrain's heightAt for
// the feet and on the program's one random sequence.
#pragma once

#include "model/Vec3.h"
#include "render/Effect.h"

#include <GL/gl.h>

#include <cstdint>

class DemoResources;
class FractalTerrain;

struct BugLeg {
    Vec3 foot;
    Vec3 knee;
};

// The 1.5-unit horizontal step from a unit direction `toward` (y ignored)
// with the jitter added to its x and z. A direction that comes out zero
// keeps walking along `heading` (radians from +x towards +z).
Vec3 bugStep(Vec3 toward, float jitterX, float jitterZ, float heading);
// Direction of a horizontal vector in [0, 2π): 0 along +x, π/2 along +z.
float bugHeading(Vec3 d);

// How far one render moves the jitter index: 3 curves of 9 vertices, 3 a vertex.
constexpr std::uint32_t kJitterPerRender = 3 * 9 * 3;

class Bug : public Effect {
public:
    // Set by the scene before it creates the bugs; every bug needs the terrain.
    static FractalTerrain* terrain;
    static DemoResources* resources;

    // Draws the start position and gait phase from the random sequence. The
    // first bug constructed compiles "bug.vpc" and fills the jitter table.
    Bug();

    // legsTo from stepEnd and heading, the feet on the ground.
    void placeLegs();
    // Advances the gait to position a (scene seconds × speed; below 0 counts as 0).
    void update(float a);
    // The three leg curves of legsNow; needs drawSwarm's program state. Returns 0.
    int render(float) override;

    BugLeg legsFrom[6] = {}; // at the start of the current step
    BugLeg legsTo[6] = {};   // at its end
    BugLeg legsNow[6] = {};  // drawn this frame
    Vec3 target{0, 0, 0};    // where it heads; y is 0
    Vec3 stepStart{0, 0, 0}; // body before the current step; y is 0
    Vec3 stepEnd{0, 0, 0};   // body after it: the bug's position
    float heading = 0;       // radians in [0, 2π), from +x towards +z
    float phase = 0;         // gait offset in [0, 1)
    float lastStep = -1;     // number of the step last started
    Vec3 finalPoint{0, 0, 0}; // resting point, set by the scene

    // Shared by every bug: the program, the jitter table and its running index.
    static GLuint program;
    static bool programReady; // "bug.vpc" compiled into program
    static float jitter[4096]; // -0.4 .. 0.4
    static std::uint32_t jitterIndex;
    static bool sharedReady;

private:
    void startStep();
};

namespace platform {
class DrawWorker;
}

// The swarm's frame: every bug updated to t·speed and drawn drawCount times
// with line widths 1 .. drawCount, in green with `alpha`, through the program.
// With a worker the passes after the first are drawn from its context onto
// the picture (joined before it returns).
void drawSwarm(Bug* bugs, int count, float t, int speed, int drawCount, float alpha,
               platform::DrawWorker* worker = nullptr);
// The drawing of drawSwarm alone, for a loading warm-up: the bugs where they
// stand, the jitter index left as it was.
void warmUpSwarm(const Bug* bugs, int count, int drawCount, float alpha, platform::DrawWorker* worker = nullptr);
