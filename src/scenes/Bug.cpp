// Bug.cpp -- the bugs' gait, steps, targets and leg curves, and drawSwarm.
#include "scenes/Bug.h"

#include "model/MathHelpers.h"
#include "model/Random.h"
#include "platform/glext/NvidiaGl.h"
#include "platform/glext/SubmitFlush.h"
#include "platform/sdl/DrawWorker.h"
#include "registry/DemoResources.h"
#include "scenes/FractalTerrain.h"
#include "scenes/StopRequest.h"
#include "render/PictureScale.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

FractalTerrain* Bug::terrain = nullptr;
DemoResources* Bug::resources = nullptr;
GLuint Bug::program = 0;
bool Bug::programReady = false;
float Bug::jitter[4096] = {};
std::uint32_t Bug::jitterIndex = 0;
bool Bug::sharedReady = false;

namespace {

// Leg k's direction around the body; legs k and 5 - k point opposite ways.
const float kLegAngle[6] = {2.3561926f, 0.7853975f, 3.14159f, 0.0f, 3.9269874f, 5.4977827f};

// The curve parameter of the nine vertices of a leg curve, in x, y and z.
const float kCurveParameter[9][3] = {
    {0, 0, 0},          {0.125f, 0.125f, 0.125f}, {0.25f, 0.25f, 0.25f},
    {0.375f, 0.375f, 0.375f}, {0.5f, 0.5f, 0.5f}, {0.625f, 0.625f, 0.625f},
    {0.75f, 0.75f, 0.75f}, {0.875f, 0.875f, 0.875f}, {1, 1, 1},
};

float length(const Vec3& v)
{
    return std::sqrt(vecDot(v, v));
}

float groundAt(float x, float z)
{
    return Bug::terrain->heightAt(x, z);
}

// First bug only: the program from "bug.vpc" and the jitter table.
void buildShared()
{
    glGenProgramsNV(1, &Bug::program);
    glBindProgramNV(GL_VERTEX_PROGRAM_NV, Bug::program);
    Bug::programReady = Bug::resources && Bug::resources->compileVertexProgram("bug.vpc");

    for (float& j : Bug::jitter)
        j = mapRange(float(nextRandom() % 10000), 0, 10000, -0.4f, 0.4f);
    Bug::jitterIndex = 0;
    Bug::sharedReady = true;
}

} // namespace

Vec3 bugStep(Vec3 toward, float jitterX, float jitterZ, float heading)
{
    Vec3 d{toward.x + jitterX, 0, toward.z + jitterZ};
    d = vecNormalize(d);
    // Jitter that cancels the direction exactly would leave a zero step and
    // no heading; the bug then carries on the way it faced.
    if (d.x == 0 && d.z == 0)
        d = Vec3{std::cos(heading), 0, std::sin(heading)};
    return vecScale(d, 1.5f);
}

float bugHeading(Vec3 d)
{
    const float r = std::sqrt(d.x * d.x + d.z * d.z);
    if (!(r > 0))
        return 0;
    // Rounding may put the cosine a hair past 1.
    float c = d.x / r;
    c = c > 1 ? 1 : (c < -1 ? -1 : c);
    float h = std::acos(c);
    if (d.z < 0)
        h = 6.28318f - h;
    return h;
}

Bug::Bug()
{
    if (!sharedReady)
        buildShared();
    stepEnd.x = randomInRange(terrain->xMin + 1, terrain->xMax - 1);
    stepEnd.y = 0;
    stepEnd.z = terrain->zMin + randomInRange(3, 50);
    heading = 0;
    target = Vec3{0, 0, stepEnd.z + 10};
    phase = randomInRange(0, 1);
    // Five more draws whose values the gait does not use; they keep the
    // sequence in step for everything built after the swarm.
    randomInRange(0, 1);
    randomInRange(0, 1);
    randomInRange(0, 1);
    randomInRange(0.25f, 1);
    randomInRange(1, 4);
    lastStep = -1;
}

void Bug::placeLegs()
{
    for (int k = 0; k < 6; ++k) {
        const float theta = heading + kLegAngle[k];
        const float c = std::cos(theta), s = std::sin(theta);
        BugLeg& leg = legsTo[k];
        leg.foot = Vec3{stepEnd.x + c, 0, stepEnd.z + s};
        leg.foot.y = groundAt(leg.foot.x, leg.foot.z);
        leg.knee = Vec3{stepEnd.x + 0.5f * c, 0, stepEnd.z + 0.5f * s};
        leg.knee.y = groundAt(leg.knee.x, leg.knee.z) + 1;
    }
}

void Bug::startStep()
{
    stepStart = stepEnd;
    for (int k = 0; k < 6; ++k)
        legsFrom[k] = legsTo[k];

    Vec3 d = vecSub(target, stepStart);
    if (length(d) < 1) {
        if (std::fabs(finalPoint.z - stepStart.z) < 5) {
            target = finalPoint;
        } else {
            target.x = randomInRange(terrain->xMin + 2, terrain->xMax - 2);
            target.y = 0;
            target.z = stepStart.z + randomInRange(5, 10);
        }
        d = vecSub(target, stepStart);
    }
    d = vecNormalize(d);
    const float jitterX = randomInRange(-0.5f, 0.5f);
    const float jitterZ = randomInRange(-0.5f, 0.5f);
    d = bugStep(d, jitterX, jitterZ, heading);

    stepEnd = stepStart;
    vecAdd(stepEnd, d);
    heading = bugHeading(d);
    placeLegs();
}

void Bug::update(float a)
{
    // Scene time starts a little below 0 (the show's time offset); before the
    // first step there are no legsFrom to wait at, so the gait starts at 0.
    if (!(a > 0))
        a = 0;
    const float g = a + phase;
    const float step = std::floor(g * 0.16666667f);
    if (step != lastStep) {
        startStep();
        lastStep = step;
    }
    const float c = std::fmod(g, 6.0f);
    const int k = int(c);
    const float f = c - float(k);
    for (int i = 0; i < 6; ++i) {
        if (i > k) {
            legsNow[i] = legsFrom[i];
        } else if (i < k) {
            legsNow[i] = legsTo[i];
        } else {
            legsNow[i].foot = vecLerp(legsFrom[i].foot, legsTo[i].foot, f);
            legsNow[i].foot.y += f - f * f;
            legsNow[i].knee = vecLerp(legsFrom[i].knee, legsTo[i].knee, f);
        }
    }
}

int Bug::render(float)
{
    for (int k = 0; k < 3; ++k) {
        const BugLeg& near = legsNow[k];
        const BugLeg& far = legsNow[5 - k];
        glBegin(GL_LINE_STRIP);
        glMultiTexCoord3fvARB(GL_TEXTURE0_ARB, &near.foot.x);
        glMultiTexCoord3fvARB(GL_TEXTURE1_ARB, &near.knee.x);
        glMultiTexCoord3fvARB(GL_TEXTURE2_ARB, &far.knee.x);
        glMultiTexCoord3fvARB(GL_TEXTURE3_ARB, &far.foot.x);
        for (const float* parameter : kCurveParameter) {
            const float j = jitter[jitterIndex & 4095];
            jitterIndex += 3;
            glSecondaryColor3fEXT(j, j, j);
            glVertex3fv(parameter);
        }
        glEnd();
    }
    return 0;
}

namespace {

// The swarm's curves as vertex arrays: the same vertices, attributes and
// strips Bug::render sends one call at a time, handed over in one draw a
// pass. Kept between frames so the buffers are allocated once.
struct SwarmArrays {
    std::vector<float> parameter;   // (t, t, t) of every vertex
    std::vector<float> controls[4]; // foot, knee, opposite knee, opposite foot of every vertex
    std::vector<float> jitter;      // (j, j, j) of every vertex, refilled each pass
    std::vector<float> laterJitter; // the same for the passes a worker draws, one after the other
    std::vector<GLint> firsts;
    std::vector<GLsizei> counts;

    void fill(const Bug* bugs, int count)
    {
        const size_t vertices = size_t(count) * 27;
        parameter.resize(vertices * 3);
        for (auto& c : controls)
            c.resize(vertices * 3);
        jitter.resize(vertices * 3);
        firsts.resize(size_t(count) * 3);
        counts.assign(size_t(count) * 3, 9);
        size_t v = 0;
        for (int n = 0; n < count; ++n)
            for (int k = 0; k < 3; ++k) {
                firsts[size_t(n) * 3 + k] = GLint(v);
                const BugLeg& near = bugs[n].legsNow[k];
                const BugLeg& far = bugs[n].legsNow[5 - k];
                const Vec3* points[4] = {&near.foot, &near.knee, &far.knee, &far.foot};
                for (const float* t : kCurveParameter) {
                    for (int c = 0; c < 3; ++c)
                        parameter[v * 3 + c] = t[c];
                    for (int p = 0; p < 4; ++p) {
                        controls[p][v * 3] = points[p]->x;
                        controls[p][v * 3 + 1] = points[p]->y;
                        controls[p][v * 3 + 2] = points[p]->z;
                    }
                    ++v;
                }
            }
    }

    // The jitter of every vertex when the first render of this pass starts at `index`
    // and each bug's render is `stride` further on.
    void dealJitter(int count, std::uint32_t index, std::uint32_t stride, float* into = nullptr)
    {
        if (!into)
            into = jitter.data();
        size_t v = 0;
        for (int n = 0; n < count; ++n) {
            std::uint32_t j = index + stride * std::uint32_t(n);
            for (int i = 0; i < 27; ++i, ++v, j += 3) {
                const float value = Bug::jitter[j & 4095];
                into[v * 3] = into[v * 3 + 1] = into[v * 3 + 2] = value;
            }
        }
    }
};

} // namespace

namespace {

// The swarm's arrays as the vertex, texture and secondary colour arrays of
// the current context; jitter is the secondary colours of the pass drawn.
void bindSwarmArrays(const SwarmArrays& arrays, const float* jitter)
{
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, arrays.parameter.data());
    for (int p = 0; p < 4; ++p) {
        glClientActiveTextureARB(GL_TEXTURE0_ARB + p);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(3, GL_FLOAT, 0, arrays.controls[p].data());
    }
    glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
    glSecondaryColorPointer(3, GL_FLOAT, 0, jitter);
}

void unbindSwarmArrays()
{
    glDisableClientState(GL_SECONDARY_COLOR_ARRAY);
    for (int p = 3; p >= 0; --p) {
        glClientActiveTextureARB(GL_TEXTURE0_ARB + p);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
}

void beginSwarm(float alpha);

// Every bug's curves, drawCount passes, through the program; the jitter
// index moves on by what the bug-by-bug order would have dealt. With a
// worker, the passes after the first are drawn from its context onto the
// picture while the first is drawn here (they add up in any order); it is
// joined before this returns, as the arrays are refilled next frame.
void drawCurves(const Bug* bugs, int count, int drawCount, float alpha, platform::DrawWorker* worker)
{
    static SwarmArrays arrays;

    // Bug by bug, each drawn with widths 1 .. drawCount, is the order the
    // jitter values are dealt in. Under additive blending without depth the
    // order of drawing changes no pixel, so the passes are drawn width by
    // width, each as one draw of every bug's three curves, with the jitter
    // each curve has in the bug-by-bug order.
    const std::uint32_t first = Bug::jitterIndex;
    const int passes = drawCount > 0 ? drawCount : 0;
    // A program that never compiled holds nothing to draw with (drawing
    // through it would only raise GL errors); the gait and jitter go on.
    if (count > 0 && passes > 0 && Bug::programReady) {
        arrays.fill(bugs, count);
        const std::uint32_t stride = kJitterPerRender * std::uint32_t(passes);
        int herePasses = passes;
        if (worker && passes > 1 && !stopRequested()) {
            herePasses = 1;
            const size_t perPass = arrays.jitter.size();
            arrays.laterJitter.resize(perPass * size_t(passes - 1));
            for (int w = 2; w <= passes; ++w)
                arrays.dealJitter(count, first + kJitterPerRender * std::uint32_t(w - 1), stride,
                                  arrays.laterJitter.data() + perPass * size_t(w - 2));
            // In this camera: the program tracks the matrices of its context.
            std::array<GLfloat, 16> projection{}, modelview{};
            glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
            glGetFloatv(GL_MODELVIEW_MATRIX, modelview.data());
            worker->runOntoPicture([count, passes, alpha, perPass, projection, modelview] {
                glMatrixMode(GL_PROJECTION);
                glLoadMatrixf(projection.data());
                glMatrixMode(GL_MODELVIEW);
                glLoadMatrixf(modelview.data());
                beginSwarm(alpha);
                for (int w = 2; w <= passes; ++w) {
                    if (stopRequested())
                        break;
                    bindSwarmArrays(arrays, arrays.laterJitter.data() + perPass * size_t(w - 2));
                    render::setLineWidth(float(w));
                    glMultiDrawArrays(GL_LINE_STRIP, arrays.firsts.data(), arrays.counts.data(), GLsizei(count * 3));
                    platform::flushIfDue();
                }
                unbindSwarmArrays();
                glDisable(GL_VERTEX_PROGRAM_NV);
            });
        }
        bindSwarmArrays(arrays, arrays.jitter.data());
        for (int w = 1; w <= herePasses; ++w) {
            // Many bugs times many passes can take long; a stop ends the frame.
            if (stopRequested())
                break;
            arrays.dealJitter(count, first + kJitterPerRender * std::uint32_t(w - 1), stride);
            render::setLineWidth(float(w));
            glMultiDrawArrays(GL_LINE_STRIP, arrays.firsts.data(), arrays.counts.data(), GLsizei(count * 3));
            platform::flushIfDue();
        }
        unbindSwarmArrays();
        if (worker)
            worker->join();
    }
    Bug::jitterIndex = first + kJitterPerRender * std::uint32_t(count * passes);
}

void beginSwarm(float alpha)
{
    glEnable(GL_VERTEX_PROGRAM_NV);
    glBindProgramNV(GL_VERTEX_PROGRAM_NV, Bug::program);
    glTrackMatrixNV(GL_VERTEX_PROGRAM_NV, 0, GL_MODELVIEW_PROJECTION_NV, GL_IDENTITY_NV);
    glProgramParameter4fNV(GL_VERTEX_PROGRAM_NV, 8, 0, 1, 3, 5);
    glColor4f(0, 1, 0, alpha);
}

} // namespace

void drawSwarm(Bug* bugs, int count, float t, int speed, int drawCount, float alpha, platform::DrawWorker* worker)
{
    beginSwarm(alpha);
    for (int n = 0; n < count; ++n)
        bugs[n].update(t * float(speed));
    drawCurves(bugs, count, drawCount, alpha, worker);
    glDisable(GL_VERTEX_PROGRAM_NV);
}

void warmUpSwarm(const Bug* bugs, int count, int drawCount, float alpha, platform::DrawWorker* worker)
{
    const std::uint32_t jitterIndex = Bug::jitterIndex;
    beginSwarm(alpha);
    drawCurves(bugs, count, drawCount, alpha, worker);
    glDisable(GL_VERTEX_PROGRAM_NV);
    Bug::jitterIndex = jitterIndex;
}
