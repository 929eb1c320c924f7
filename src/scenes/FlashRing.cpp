// FlashRing.cpp -- the rings' construction, update and glowing draw, and the
// jitter table and outline they share for the life of the process.
#include "scenes/FlashRing.h"

#include "model/MathHelpers.h"
#include "model/Random.h"
#include "resources/DisplayListHolder.h"
#include "render/PictureScale.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kJitterSize = 1000;

// Process-wide: filled and compiled by the first ring, never reset.
bool haveFirstRing = false;
float jitterTable[kJitterSize];
int jitterIndex = 0; // next table value, wraps at 1000
// Kept until the process ends, like the rings that call it; allocated so that
// nothing touches GL after the context is gone.
DisplayListHolder* outline = nullptr;

float nextJitter()
{
    const float value = jitterTable[jitterIndex];
    jitterIndex = (jitterIndex + 1) % kJitterSize;
    return value;
}

// One half circle of radius r at depth z, from angle 0 to 3.14159 or back.
void halfCircle(float r, float z, bool forwards)
{
    for (int n = 0; n <= 30; ++n) {
        const int i = forwards ? n : 30 - n;
        const float a = mapRange(float(i), 0, 30, 0, 3.14159f);
        glVertex3f(r * std::cos(a), r * std::sin(a), z);
    }
}

void compileOutline()
{
    outline = new DisplayListHolder();
    outline->beginCompile();
    glBegin(GL_LINE_STRIP);
    halfCircle(10, 1, true);
    halfCircle(10, -1, false);
    halfCircle(11, 1, true);
    halfCircle(11, -1, false);
    glEnd();
    outline->endCompile();
}

// The stroke counts as far as the arrays hold them.
int strokesOf(const FlashRing& ring) { return std::clamp(int(ring.strokeCount), 0, 3); }
int pointsOf(const FlashRing& ring) { return std::clamp(int(ring.strokePoints), 0, 5); }

} // namespace

float flashBrightness(float flashTimer)
{
    return std::sin(mapRange(flashTimer, 0, 2, 0, 3.14159f));
}

FlashRing::FlashRing(DemoResources*, float size) : size(size)
{
    tiltZ = randomInRange(0, 3.14159f);
    tiltX = randomInRange(0, 6.28318f);
    spinZ = float(randomSign()) * 0.5f;
    spinX = float(randomSign()) * 0.5f;
    if (!haveFirstRing) {
        haveFirstRing = true;
        for (float& value : jitterTable)
            value = randomInRange(0, 1);
        compileOutline();
    }
}

void FlashRing::updateRing(float drive)
{
    if (flashTimer <= 0) {
        if (nextRandom() % 10 == 0)
            flashTimer = randomInRange(0, 2);
        else
            flashTimer = 0;
    } else {
        const float s = 10 * flashBrightness(flashTimer);
        for (int stroke = 0; stroke < strokesOf(*this); ++stroke)
            for (int j = 0; j < pointsOf(*this); ++j) {
                const int m = std::abs(j - 2);
                Vec3& p = strokes[stroke][j];
                p.x = mapRange(float(j), 0, 4, -s, s);
                p.y = mapRange(float(m), 2, 0, 0, 5) * (nextJitter() - 0.5f);
                p.z = mapRange(float(m), 2, 0, 0, 5) * (nextJitter() - 0.5f);
            }
    }
    const float d = drive - lastDrive;
    lastDrive = drive;
    tiltZ += d * spinZ;
    tiltX += d * spinX;
}

void FlashRing::strokeVertex(int stroke, int j, float g, float c) const
{
    // Bright in the middle of the stroke, fading to nothing at its ends.
    const float k = mapRange(float(std::abs(j - 2)), 0, 2, 1, 0);
    glColor4f(g, g, g, k * weight * c);
    glVertex3fv(&strokes[stroke][j].x);
}

int FlashRing::render(float)
{
    if (!(flashTimer > 0))
        return 0;
    const float g = inverted ? 0.0f : 1.0f;
    glPushMatrix();
    glRotatef(tiltX * 57.29583f, 1, 0, 0);
    glRotatef(tiltZ * 57.29583f, 0, 0, 1);
    glScalef(size * 0.1f, size * 0.1f, 1);

    const float b = flashBrightness(flashTimer) * weight;
    const struct {
        float width, alpha;
    } outlinePasses[3] = {{8, b * 0.125f}, {4, b * 0.5f}, {1, b * 0.5f}};
    for (const auto& pass : outlinePasses) {
        render::setLineWidth(pass.width);
        glColor4f(0, g, 0, pass.alpha);
        if (outline)
            outline->draw();
    }

    const struct {
        float width, c;
    } strokePasses[3] = {{8, 0.125f}, {4, 0.25f}, {1, 0.5f}};
    if (inverted) {
        // Over the white inset the blend is not additive, so the strips
        // keep their order: stroke by stroke, each wide, then narrower.
        for (int stroke = 0; stroke < strokesOf(*this); ++stroke)
            for (const auto& pass : strokePasses) {
                render::setLineWidth(pass.width);
                glBegin(GL_LINE_STRIP);
                for (int j = 0; j < pointsOf(*this); ++j)
                    strokeVertex(stroke, j, g, pass.c);
                glEnd();
            }
    } else {
        // Additive light adds up the same in any order: one batch of
        // segments per width instead of a draw per strip.
        for (const auto& pass : strokePasses) {
            render::setLineWidth(pass.width);
            glBegin(GL_LINES);
            for (int stroke = 0; stroke < strokesOf(*this); ++stroke)
                for (int j = 0; j + 1 < pointsOf(*this); ++j) {
                    strokeVertex(stroke, j, g, pass.c);
                    strokeVertex(stroke, j + 1, g, pass.c);
                }
            glEnd();
        }
    }

    flashTimer -= 0.01f;
    glPopMatrix();
    return 0;
}
