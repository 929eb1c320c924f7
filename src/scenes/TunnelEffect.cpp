// TunnelEffect.cpp -- off-screen ribbons, rings, the textured wall and tiles.
#include "scenes/TunnelEffect.h"

#include "model/MathHelpers.h"
#include "model/Model3ds.h"
#include "render/CopyScreenTexture.h"
#include "render/PBuffer.h"
#include "render/PictureScale.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

namespace {

// Turns the tile search takes at most. At the show's phases ten cells are
// found within a few hundred turns; the cap only stops a phase so large
// that p + 0.001 no longer changes p from spinning for ever.
constexpr int kMaxTileTurns = 100000;

// The wall index of one Lissajous coordinate: (20 + 10 - trunc(-0.5·20·c))
// mod 20 for c = sin in -1..1, so always 0..19; round the tube its wrap from
// 19 to 0 joins neighbouring cells.
int tileIndex(float c)
{
    return (20 + 10 - int(-0.5f * 20 * c)) % 20;
}

// The ring index of the other coordinate, c = cos in -1..1: rings 3..8, the
// band the camera sees clearly on the wall before the fog, walked three times
// to and fro over c's range so that the trail climbs along the tube about as
// fast as it winds round it: a diagonal snake, not a run round one ring
// (which, with the three copies a quarter turn apart, lights the whole
// ring). The wall's own 0..19 index would jump between the ring at the
// camera, where a tile fills the picture, and the last one, lost in the fog.
// The walk goes by the angle of c (acos), at a steady pace: c itself slows
// to nothing where the cosine turns back, which held the whole trail on one
// ring for half a second. Each end of the walk is the middle of its ring's
// stretch, so the turn back spends no longer on that ring than any other.
int tileRing(float c)
{
    const float walk = 15 * (1 - std::acos(std::clamp(c, -1.0f, 1.0f)) / 3.14159265f); // 0..15
    const int q = int(walk + 0.5f) % 10; // 0..9
    return 3 + (q <= 5 ? q : 10 - q);
}

// Phase units a second: the head crosses at most 7·10·0.4 = 28 wall cells and
// 15·5/π·0.4 ≈ 10 rings a second (under half a cell a frame at 60 Hz) and
// draws the whole figure,
// one period of 2π, in about 16 s, once through the scene.
constexpr float kChaseRate = 0.4f;

// Radians of tile turn per unit of rhythm level: a kick of the rhythm (a
// rise of about 6 in one frame) turns them by about a wall cell.
constexpr float kTileTurnPerLevel = 0.05f;

// The eye distance from which a black linear fog leaves nothing of what
// additive blending draws: the colour becomes the fog's black, and adding
// black changes no colour (only the unseen destination alpha would grow).
// Infinite when the current state is anything else.
float additiveFogCutoff()
{
    GLint mode = 0, dst = 0, equation = 0;
    GLfloat colour[4] = {1, 1, 1, 1}, start = 0, end = 0;
    glGetIntegerv(GL_FOG_MODE, &mode);
    glGetFloatv(GL_FOG_COLOR, colour);
    glGetFloatv(GL_FOG_START, &start);
    glGetFloatv(GL_FOG_END, &end);
    glGetIntegerv(GL_BLEND_DST, &dst);
    glGetIntegerv(GL_BLEND_EQUATION, &equation);
    if (!glIsEnabled(GL_FOG) || mode != GL_LINEAR || colour[0] != 0 || colour[1] != 0 ||
        colour[2] != 0 || !(start < end) || !glIsEnabled(GL_BLEND) || dst != GL_ONE ||
        equation != GL_FUNC_ADD)
        return INFINITY;
    // A unit's margin for rounding in the fog's own arithmetic.
    return end + 1;
}

} // namespace

float tileChasePhase(float t)
{
    return -kChaseRate * t;
}

float tileTurn(float x)
{
    return kTileTurnPerLevel * x;
}

int lissajousTiles(float p, TileCell cells[10])
{
    if (!std::isfinite(p))
        return 0;
    TileCell previous{-1, -1};
    int count = 0;
    for (int turn = 0; count < 10 && turn < kMaxTileTurns; ++turn) {
        const TileCell cell{tileRing(std::cos(5 * p)), tileIndex(std::sin(7 * p))};
        if (cell.ring != previous.ring || cell.wall != previous.wall) {
            cells[count++] = cell;
            previous = cell;
        }
        p = p + 0.001f;
    }
    return count;
}

TunnelEffect::TunnelEffect(DemoResources* resources) : resources(resources)
{
    // One ring of 100 points and its 20 struts, each reaching 20 units ahead
    // (towards -z) to the next ring.
    ringList.beginCompile();
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < 100; ++i) {
        const float a = mapRange(float(i), 0, 100, 0, 6.28318f);
        glVertex3f(radius * std::cos(a), radius * std::sin(a), 0);
    }
    glEnd();
    glBegin(GL_LINES);
    for (int i = 0; i < 20; ++i) {
        const float a = mapRange(float(i), 0, 20, 0, 6.28318f);
        glVertex3f(radius * std::cos(a), radius * std::sin(a), 0);
        glVertex3f(radius * std::cos(a), radius * std::sin(a), -20);
    }
    glEnd();
    ringList.endCompile();
}

float TunnelEffect::ringDepth(float ring) const
{
    const float cy = cameraPosition.y;
    const float m = std::fmod(cy, float(rings));
    return mapRange(ring, 0, float(rings), 0, float(length)) - cy + m;
}

int TunnelEffect::render(float x)
{
    // The driver draws a context's commands only once they are handed
    // over, and reading the off-screen picture waits until it is drawn:
    // the rings and tiles (and the owner's CPU work) go in between, so they
    // overlap the drawing of the ribbons. Everything in the window adds its
    // colour (additive blending, no depth test), so drawing the tiles before
    // the wall gives the same sums, the same picture.
    drawOffscreenRibbons(x);
    drawRings();
    drawTiles(x);
    if (whileRibbonsDraw)
        whileRibbonsDraw();
    copyOffscreenRibbons();
    drawWall(x);
    return 0;
}

void TunnelEffect::drawOffscreenRibbons(float x)
{
    if (!pbuffer || !copy)
        return;
    ribbons.setCubeAngle(x / 2);
    pbuffer->makeCurrent();
    // The buffer keeps its picture: darken it by a quarter for the trails.
    glColor4f(0, 0, 0, 0.25f);
    drawOverlayQuad(640, 480);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45, 1, 1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -10);
    ribbons.alpha = 0.5f;
    ribbons.render(2 * x);
    // Switching back hands the ribbons to the driver's drawing threads.
    pbuffer->restoreWindow();
}

void TunnelEffect::copyOffscreenRibbons()
{
    if (!pbuffer || !copy)
        return;
    pbuffer->makeCurrent();
    copy->copy(0, 0, 0, 0);
    pbuffer->restoreWindow();
}

void TunnelEffect::drawRings()
{
    static const struct {
        float width, alpha;
    } passes[3] = {{8, 0.25f}, {4, 0.125f}, {1, 0.125f}};
    // Rings wholly in the fog's black add nothing: skipped, the picture is
    // the same. The eye depth of a ring point is linear in it; the nearest
    // point of a ring with its struts lies at most a radius sideways and a
    // strut's length ahead of the ring's centre.
    const float cutoff = additiveFogCutoff();
    GLfloat view[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, view);
    const float reach = radius * std::hypot(view[2], view[6]) + std::max(0.0f, -20 * view[10]);
    for (int i = 0; i < rings; ++i) {
        const float z = ringDepth(float(i));
        if (-(view[10] * z + view[14] + reach) >= cutoff)
            continue;
        glPushMatrix();
        glTranslatef(0, 0, z);
        glRotatef(0, 0, 0, 1);
        for (const auto& pass : passes) {
            glColor4f(1, 1, 1, pass.alpha);
            render::setLineWidth(pass.width);
            ringList.draw();
        }
        glPopMatrix();
    }
}

void TunnelEffect::drawWall(float x)
{
    if (!copy)
        return;
    glColor4f(1, 1, 1, 1);
    copy->bind();
    copy->enable();
    const float cy = cameraPosition.y;
    const float m = std::fmod(cy, float(rings));
    const float nearZ = -(m + cy), farZ = float(length) - (m + cy);
    glBegin(GL_QUADS);
    for (int i = 0; i < segments; ++i) {
        const float ta = mapRange(float(i), 0, float(segments), 0, 1);
        const float tb = mapRange(float(i + 1), 0, float(segments), 0, 1);
        const float a0 = mapRange(float(i), 0, float(segments), 0, 6.28318f) + 2 * x;
        const float a1 = mapRange(float(i + 1), 0, float(segments), 0, 6.28318f) + 2 * x;
        const float x0 = radius * std::cos(a0), y0 = radius * std::sin(a0);
        const float x1 = radius * std::cos(a1), y1 = radius * std::sin(a1);
        glTexCoord2f(0.5f, ta);
        glVertex3f(x0, y0, nearZ);
        glTexCoord2f(1.5f, ta);
        glVertex3f(x0, y0, farZ);
        glTexCoord2f(1.5f, tb);
        glVertex3f(x1, y1, farZ);
        glTexCoord2f(0.5f, tb);
        glVertex3f(x1, y1, nearZ);
    }
    glEnd();
    copy->disable();
}

void TunnelEffect::drawTiles(float x)
{
    TileCell cells[10];
    // The tiles chase each other at their own steady pace over the wall,
    // which turns under them with the rhythm; turning them with the wall
    // (2x, up to two turns in a frame on a kick) and walking their path by
    // the level would throw them across the tube from frame to frame.
    const int count = lissajousTiles(chasePhase, cells);
    const float turn = tileTurn(x);
    glColor4f(1, 1, 1, 0.35f);
    glBegin(GL_QUADS);
    for (int n = 0; n < count; ++n) {
        glColor4f(1, 1, 1, mapRange(float(n), 0, 10, 0.5f, 0.125f));
        const float z0 = ringDepth(float(cells[n].ring));
        const float z1 = ringDepth(float(cells[n].ring + 1));
        // The tile and its three copies a quarter of the way round each.
        for (int quarter = 0; quarter < 4; ++quarter) {
            const int h = (cells[n].wall + quarter * 5) % 20;
            const float b0 = mapRange(float(h), 0, 20, 0, 6.28318f) + turn;
            const float b1 = mapRange(float(h + 1), 0, 20, 0, 6.28318f) + turn;
            glVertex3f(radius * std::cos(b0), radius * std::sin(b0), z0);
            glVertex3f(radius * std::cos(b0), radius * std::sin(b0), z1);
            glVertex3f(radius * std::cos(b1), radius * std::sin(b1), z1);
            glVertex3f(radius * std::cos(b1), radius * std::sin(b1), z0);
        }
    }
    glEnd();
}
