// CreditsScene.cpp -- names time, the four camera set-ups, the reset at beat
// 32, the corner image and the ending's swing down onto the terrain.
#include "scenes/CreditsScene.h"

#include "model/Mat4.h"
#include "model/MathHelpers.h"
#include "model/Quat.h"
#include "platform/glext/NvidiaGl.h"
#include "render/CopyScreenTexture.h"
#include "registry/DemoResources.h"
#include "scenes/NamesEffect.h"
#include "scenes/SceneFactory.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Process-wide: the names time of the previous frame, the camera orbit it
// accumulates, and whether the pattern was reset.
float previousNamesTime = 0;
float orbitAngle = 0;
bool resetDone = false;

// The view from eye towards target, as the scene's cameras build it.
void loadView(const Vec3& eye, const Vec3& target, const Vec3& up)
{
    Mat4 view = matLookAt(eye, target, up);
    matTranslate(view, -eye.x, -eye.y, -eye.z);
    glLoadIdentity();
    glMultMatrixf(view.m);
}
} // namespace

void setCreditsTerrain(Scene* credits, FractalTerrain* terrain)
{
    if (auto* scene = dynamic_cast<CreditsScene*>(credits))
        scene->names->terrain = terrain;
}

float creditsImageAlpha(long double b)
{
    if (!(b > 2 && b < 20))
        return 0;
    return std::min(3 * std::sin(mapRange(float(b), 2, 20, 0, 3.14159f)), 1.0f);
}

CreditsScene::CreditsScene(DemoResources* resources) : Scene(resources)
{
    duration = float(secondsForBeats(64));
    names = std::make_unique<NamesEffect>(resources);
    names->lighting = good;
    grabTexture = static_cast<CopyScreenTexture*>(resources->get("Capture5"));
    grabTime = 10.0f;
    creditsImage.bind();
    resources->loadPngTexture("tamocredits.png", 0, 400, 160);
    // The driver compiles a program for every new combination of state the
    // first time it draws with it; that is done now, not in the first frames.
    warmUpDriver();
}

CreditsScene::~CreditsScene() = default;

int CreditsScene::render(float t)
{
    const long double b = beatsAt(t);
    if (b > 56) {
        ending(mapRange(float(std::min(b, 64.0L)), 56, 64, 0, 1));
        return t >= duration ? 1 : 0;
    }

    updateRhythm(t + start, 1);
    // Names time: 4 per 4 seconds plus four times the pulse.
    const float f = std::floor(t * 0.25f) * 4 + rhythmLevel * 4;
    rhythmLevel = f;
    names->advance(f);
    const float step = f - previousNamesTime;
    orbitAngle += std::fabs(step) > 1 ? 0 : step;
    previousNamesTime = f;

    drawField(b, t, orbitAngle);

    if (b > 32 && !resetDone) {
        names->resetPattern();
        resetDone = true;
    }

    if (b > 2 && b < 20)
        drawCreditsImage(creditsImageAlpha(b));

    grabOnce(t);
    return t >= duration ? 1 : 0;
}

void CreditsScene::drawField(long double b, float t, float orbit)
{
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45, 1.3333333333333333, 0.1, 300);
    glMatrixMode(GL_MODELVIEW);

    const float maxHeight = NameBlock::maxHeight;
    const Vec3 target = vecSet(0, 5, 0);
    const float o = float(std::fmod(b, 12.0L));
    if (o < 4)
        loadView(vecSet(20 * std::cos(orbit), 2 * maxHeight, 20 * std::sin(orbit)), target,
                 vecSet(0, 1, 0));
    else if (o < 6)
        loadView(vecSet(15, (0.25f * std::sin(orbit) + 1.35f) * maxHeight, 15), target,
                 vecSet(0, 1, 0));
    else if (o < 10)
        loadView(vecSet(-25 * std::cos(t), 2 * maxHeight, 55), target, vecSet(0, 1, 0));
    else
        loadView(vecSet(0, 2 * maxHeight, 0), target, vecSet(0, 0, -1));
    names->fade = 1;
    names->render(0);
}

void CreditsScene::warmUpDriver()
{
    // Everything this draws is cut away by an empty scissor box, and every
    // state it touches is put back; the pillars, the light's angle and the
    // scene's own values are left as they are.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    GLint unit = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    for (int u = 0; u < 3; ++u) {
        glActiveTextureARB(GL_TEXTURE0_ARB + u);
        glMatrixMode(GL_TEXTURE);
        glPushMatrix();
    }
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    std::vector<float> heights;
    for (const auto& block : names->blocks)
        heights.push_back(block->height);
    const float fade = names->fade, whiteness = names->whiteness;

    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 0, 0);
    // Two frames of the field (the second starts from the state the first
    // leaves), from a camera of each kind, the corner image, then the
    // ending with and without the fading field.
    for (int frame = 0; frame < 2; ++frame) {
        names->drawShadowMap();
        drawField(12 * frame + 1, 0, 0);
        drawCreditsImage(0.5f);
    }
    ending(0.1f);
    ending(0.5f);

    for (size_t i = 0; i < heights.size(); ++i)
        names->blocks[i]->height = heights[i];
    names->fade = fade;
    names->whiteness = whiteness;
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    for (int u = 2; u >= 0; --u) {
        glActiveTextureARB(GL_TEXTURE0_ARB + u);
        glMatrixMode(GL_TEXTURE);
        glPopMatrix();
    }
    glActiveTextureARB(GLenum(unit));
    glPopClientAttrib();
    glPopAttrib();
    glFinish(); // the compiling is done here, at loading
}

void CreditsScene::drawCreditsImage(float alpha)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 640, 480, 0, 0, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_RECTANGLE_NV);
    creditsImage.bind();
    glColor4f(1, 1, 1, alpha);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 320);
    glTexCoord2f(400, 0);
    glVertex2f(400, 320);
    glTexCoord2f(400, 160);
    glVertex2f(400, 480);
    glTexCoord2f(0, 160);
    glVertex2f(0, 480);
    glEnd();
    glDisable(GL_TEXTURE_RECTANGLE_NV);
}

void CreditsScene::ending(float c)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(lerp(c, 45, 60), 1.3333333333333333, 0.1, 300);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // From the top view to a low view over the terrain's near end.
    const float maxHeight = NameBlock::maxHeight;
    const Vec3 topEye = vecSet(0, 2 * maxHeight, 0), lowEye = vecSet(0, 4, 40);
    const Quat qA = matrixToQuat(matLookAt(topEye, vecSet(0, 5, 0), vecSet(0, 0, -1)));
    const Quat qB = matrixToQuat(matLookAt(lowEye, vecSet(0, 0, 0), vecSet(0, 1, 0)));
    Mat4 M = quatToMatrix(quatSlerp(qA, qB, c));
    const Vec3 eye = vecLerp(topEye, lowEye, c);
    matTranslate(M, -eye.x, -eye.y, -eye.z);
    glMultMatrixf(M.m);
    names->meltInto(c);
}

Scene* createCreditsScene(DemoResources* resources)
{
    return new CreditsScene(resources);
}
