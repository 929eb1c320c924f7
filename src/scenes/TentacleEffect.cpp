// TentacleEffect.cpp -- light placement, shadow pass, lit lines, glow lines.
#include "scenes/TentacleEffect.h"

#include "platform/glext/NvidiaGl.h"
#include "render/PBuffer.h"
#include "render/ShadowLight.h"
#include "registry/DemoResources.h"
#include "resources/TextureHolder.h"
#include "render/PictureScale.h"

#include <cmath>

namespace {
float lightFar = 38.105118f; // set again when the effect is built

double lightPhase(float a)
{
    return std::fmod(0.05f * a * a, 1.3333333432674408);
}

// The active unit's colour becomes lit·t + ambient·(1 − t): `lit` from
// source (alpha too), ambient the constant, t this unit's texture.
void blendTowardsAmbient(GLenum source, const GLfloat ambient[4])
{
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, source);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_CONSTANT);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, source);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, ambient);
}
} // namespace

TentacleEffect::TentacleEffect(DemoResources* resources)
    : resources(resources), model(matIdentity()), set(resources)
{
    circleMask = static_cast<TextureHolder*>(resources->get("CircleMask"));
    corners[0] = vecSet(0, 25.403412f, 0);
    corners[1] = vecSet(-22, -12.701706f, 0);
    corners[2] = vecSet(22, -12.701706f, 0);
    light = static_cast<ShadowLight*>(resources->get("ShadowLight"));
    pbuffer = static_cast<PBuffer*>(resources->get("PBuffer512x512"));
    lightFar = 38.105118f;
}

float TentacleEffect::lightIntensityAt(float a)
{
    return std::sin(9.42477f * float(lightPhase(a)));
}

float TentacleEffect::spotFlare(float intensity)
{
    return std::fabs(intensity);
}

float TentacleEffect::litGreen(float intensity)
{
    return kAmbient + (1 - kAmbient) * spotFlare(intensity);
}

int TentacleEffect::lightCornerAt(float a)
{
    const double o = lightPhase(a);
    if (o >= 0 && o < 0.33333334f)
        return 0;
    if (o >= 0.33333334f && o < 0.6666667f)
        return 1;
    return 2;
}

void TentacleEffect::lightAndShadow(float a, float b)
{
    set.bendOnCpu(b * 3.14159f);
    model = eulerRotation(a, a, a);
    if (!light)
        return;
    light->intensity = lightIntensityAt(a);
    const Vec3 p = transformPoint(model, corners[lightCornerAt(a)]);
    light->position[0] = p.x;
    light->position[1] = p.y;
    light->position[2] = p.z;
    light->target[0] = light->target[1] = light->target[2] = 0;
    light->fov = 45; // the shadow map's cone; the spot itself is narrower (litLines)
    light->near = 1;
    light->far = lightFar;
    light->offsetFactor = 1.1f;
    light->offsetUnits = 4.0f;
    // The spot is dark only where the intensity is exactly 0; then no map is
    // drawn and every line has the ambient green whatever the map holds.
    if (spotFlare(light->intensity) > 0 && pbuffer) {
        light->beginShadowPass(*pbuffer);
        set.drawBent();
        light->endShadowPass(*pbuffer);
    }
}

void TentacleEffect::prepareLines(float b)
{
    set.bendOnCard(b);
}

void TentacleEffect::litLines()
{
    glActiveTextureARB(GL_TEXTURE0);
    glEnable(light->depthTexture.target);
    light->depthTexture.bind();
    // Shadow test s (0 in shadow, 1 lit, between at the map's filtered
    // edges): primary·s + ambient·(1 − s). The primary colour carries the
    // lit green, the constant the ambient one; alpha passes through.
    const GLfloat ambient[4] = {0, kAmbient, 0, 1};
    blendTowardsAmbient(GL_PRIMARY_COLOR, ambient);
    light->setupTexGen();
    glActiveTextureARB(GL_TEXTURE1);
    if (circleMask) {
        circleMask->bind();
        glEnable(circleMask->target);
    }
    // Spot m (1 inside the cone, 0 outside): the shadowed colour above
    // inside it, the ambient green outside, so the creature's rest stays
    // dimly visible around the pool of light.
    blendTowardsAmbient(GL_PREVIOUS, ambient);
    // The spot is a narrow cone inside the shadow map's: from 25 units away
    // it lights a pool about 4.5 units across on the creature, whose
    // tentacles reach some 5 units out and whose cameras stand 5 to 10 units
    // off, so the pool of light and the creature's dim rest around it both
    // show. The shadow map keeps its wide cone: narrowing it too would blow
    // the creature up over the whole map and make its depth pass dearer.
    const float shadowFov = light->fov;
    light->fov = kSpotFov;
    light->setupTexGen();
    light->fov = shadowFov;
    glMatrixMode(GL_MODELVIEW);
    set.drawBent();

    const GLenum gens[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
    glActiveTextureARB(GL_TEXTURE1);
    for (GLenum g : gens)
        glDisable(g);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    if (circleMask)
        glDisable(circleMask->target);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glActiveTextureARB(GL_TEXTURE0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(light->depthTexture.target);
    for (GLenum g : gens)
        glDisable(g);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

int TentacleEffect::render(float)
{
    // Without a light there is nothing to light the lines with.
    if (light) {
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        Tentacle::drawQuads = true;
        glColor4f(0, 0, 0, 0);
        // Only the depth of the hidden quads is wanted (they add no colour),
        // pushed a little behind their true depth: the line strips on the
        // same points then pass where no quad is in front of them. Requiring
        // equal depths instead keeps almost no line pixel on rasterisers that
        // interpolate line and polygon depths differently.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1, 1);
        set.drawBent();
        glDisable(GL_POLYGON_OFFSET_FILL);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

        glColor4f(1, 1, 1, 1);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(0);
        Tentacle::drawQuads = false;

        // A wide faint pass for the glow, then a thin bright one.
        // The light itself is pale: a lit line turns whitish green.
        const float green = litGreen(light->intensity);
        const float pale = kPale * spotFlare(light->intensity);
        glColor4f(pale, green, pale, kWideAlpha);
        render::setLineWidth(4);
        litLines();
        glColor4f(pale, green, pale, kThinAlpha);
        render::setLineWidth(1);
        litLines();
    }

    Tentacle::drawQuads = true;
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(1);
    glEnable(GL_BLEND);
    return 0;
}

void TentacleEffect::drawLines(float, unsigned passes)
{
    // Views may be drawn on two threads at once: the line strips are asked
    // for by name, not through the tentacles' shared drawQuads flag.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    if (fullLines) {
        if (passes & kWideLines) {
            render::setLineWidth(8);
            glColor4f(0, 1, 0, 0.03125f);
            set.renderAs(GL_LINE_STRIP);
        }
        if (passes & kMiddleLines) {
            render::setLineWidth(4);
            glColor4f(1, 1, 1, 0.0625f);
            set.renderAs(GL_LINE_STRIP);
        }
        render::setLineWidth(1);
    } else {
        if (passes & kWideLines) {
            render::setLineWidth(4);
            glColor4f(1, 1, 1, 0.03125f);
            set.renderAs(GL_LINE_STRIP);
        }
        render::setLineWidth(2);
    }
    if (passes & kThinLines) {
        glColor4f(0, 1, 0, 0.125f);
        set.renderAs(GL_LINE_STRIP);
    }
    glColor4f(1, 1, 1, 0.5f);
}
