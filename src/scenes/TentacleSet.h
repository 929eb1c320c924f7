// TentacleSet.h -- the creature: one Tentacle on every triangle of the
// once-subdivided GeodesicShape (32 tentacles), and the vertex program
// "tentacle.vpc" that bends them on the card.
//
// The program turns each rest point by the matrix in attributes 8..11 and
// then by the tracked model-view-projection in c[0]..c[3]; it is compiled
// through the platform's NV layer. Needs a current GL context.
#pragma once

#include "scenes/GeodesicShape.h"
#include "scenes/Tentacle.h"
#include "render/Effect.h"

#include <vector>

class DemoResources;

class TentacleSet : public Effect {
public:
    // Builds the shape, the tentacles and the vertex program; compile
    // messages go to the standard error stream.
    explicit TentacleSet(DemoResources* resources);

    int prepareFrame() override { return 0; }
    int onChar(int, int, int) override { return 0; }
    // Every tentacle through the vertex program (card path); t is ignored.
    // Draws nothing when the program did not compile.
    int render(float t) override;
    // The same with every tentacle drawn as mode (GL_QUADS or GL_LINE_STRIP).
    void renderAs(GLenum mode) const;

    void bendOnCard(float b);
    void bendOnCpu(float b);
    void drawBent() const; // processor path, from the bent points

    DemoResources* resources;
    GeodesicShape shape;
    std::vector<Tentacle> tentacles; // one per triangle of shape
    bool programReady = false;       // "tentacle.vpc" compiled without errors
};
