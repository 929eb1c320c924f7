// TentacleSet.cpp -- building the creature and drawing it on either path.
#include "scenes/TentacleSet.h"

#include "platform/glext/NvidiaGl.h"
#include "registry/DemoResources.h"

#include <cstdio>
#include <memory>

TentacleSet::TentacleSet(DemoResources* resources) : resources(resources)
{
    shape.subdivide(1);
    tentacles.reserve(shape.triangles.size());
    for (const GeodesicShape::Triangle& t : shape.triangles)
        tentacles.emplace_back(shape.points[t.index[0]], shape.points[t.index[1]],
                               shape.points[t.index[2]]);

    glGenProgramsNV(1, &Tentacle::program);
    glBindProgramNV(GL_VERTEX_PROGRAM_NV, Tentacle::program);
    programReady = resources && resources->compileVertexProgram("tentacle.vpc");
}

void TentacleSet::bendOnCard(float b)
{
    for (Tentacle& t : tentacles)
        t.bendOnCard(b);
}

void TentacleSet::bendOnCpu(float b)
{
    for (Tentacle& t : tentacles)
        t.bendOnCpu(b);
}

namespace {
// llvmpipe bins a whole batch before its threads draw any of it: handing the
// batch over at the end of every pass (every 32 tentacles) lets them draw it
// while the main thread sets up the next pass. It changes no pixel. Flushing
// more often (every eight tentacles) was no faster at 15 threads and slower
// on a loaded machine: each batch wakes every rasterizer thread.
constexpr std::size_t kFlushEvery = 32;
} // namespace

void TentacleSet::drawBent() const
{
    for (std::size_t i = 0; i < tentacles.size(); ++i) {
        tentacles[i].drawBent();
        if ((i + 1) % kFlushEvery == 0)
            glFlush();
    }
}

int TentacleSet::render(float)
{
    renderAs(Tentacle::drawQuads ? GL_QUADS : GL_LINE_STRIP);
    return 0;
}

void TentacleSet::renderAs(GLenum mode) const
{
    // A program that never compiled holds nothing to draw with (drawing
    // through it would only raise a GL error).
    if (!programReady)
        return;
    glEnable(GL_VERTEX_PROGRAM_NV);
    glBindProgramNV(GL_VERTEX_PROGRAM_NV, Tentacle::program);
    glTrackMatrixNV(GL_VERTEX_PROGRAM_NV, 0, GL_MODELVIEW_PROJECTION_NV, GL_IDENTITY_NV);
    for (std::size_t i = 0; i < tentacles.size(); ++i) {
        tentacles[i].draw(mode);
        if ((i + 1) % kFlushEvery == 0)
            glFlush();
    }
    glDisable(GL_VERTEX_PROGRAM_NV);
}
