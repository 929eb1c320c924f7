// TentacleSet.cpp -- building the creature and drawing it on either path.
#include "scenes/TentacleSet.h"

#include "platform/NvidiaGl.h"
#include "resources/DemoResources.h"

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

void TentacleSet::drawBent() const
{
    for (const Tentacle& t : tentacles)
        t.drawBent();
}

int TentacleSet::render(float t)
{
    // A program that never compiled holds nothing to draw with (drawing
    // through it would only raise a GL error).
    if (!programReady)
        return 0;
    glEnable(GL_VERTEX_PROGRAM_NV);
    glBindProgramNV(GL_VERTEX_PROGRAM_NV, Tentacle::program);
    glTrackMatrixNV(GL_VERTEX_PROGRAM_NV, 0, GL_MODELVIEW_PROJECTION_NV, GL_IDENTITY_NV);
    for (Tentacle& tentacle : tentacles)
        tentacle.render(t);
    glDisable(GL_VERTEX_PROGRAM_NV);
    return 0;
}
