// EndScene.cpp -- construction, the effective clock, the first movement and
// its logos.
#include "scenes/EndScene.h"

#include "model/MathHelpers.h"
#include "model/Model3ds.h"
#include "model/Random.h"
#include "scenes/TextModelBzed.h"
#include "scenes/TextModelQx7.h"
#include "platform/glext/NvidiaGl.h"
#include "platform/sdl/Display.h"
#include "platform/sdl/DrawWorker.h"
#include "render/CopyScreenTexture.h"
#include "render/DsdtEffect.h"
#include "render/OffsetMap.h"
#include "registry/DemoResources.h"
#include "scenes/EndScreens.h"
#include "scenes/SceneFactory.h"
#include "scenes/TentacleEffect.h"
#include "swf/swfScript.h"
#include "render/PictureScale.h"

#include <GL/glu.h>

#include <cmath>
#include <cstdio>

namespace {
// Process-wide: the timeline plays the scene once.
float flashBeats = 0;     // effective beats of distortion left after a "white"
float previousBeatA = 0;  // effective beat of the last first-movement frame
float secondStart = 0;    // local seconds, minus the rhythm time, at the second movement's start
bool secondStarted = false;
} // namespace

// The lead is squared, so the clock leaves the real one at beat 108 without a jump: real beat 116
// gives 2² and reads 120, real beat 124 gives 4² and reads 140. The second movement, which ends at
// effective beat 138, is therefore over shortly before real beat 124, and the remaining beats stay
// black.
long double effectiveBeat(long double c)
{
    if (c >= 108) {
        const long double ahead = mapRange(float(c), 108, 124, 0, 4);
        c += ahead * ahead;
    }
    return c;
}

EndScene::EndScene(DemoResources* resources) : Scene(resources)
{
    duration = float(secondsForBeats(132));
    // Both logos draw from the shared random sequence: they come first.
    qx7Logo = std::make_unique<TextModelQx7>(resources);
    bzedLogo = std::make_unique<TextModelBzed>(resources);

    // The logo weights start at zero and drawLogos skips a logo without weight, so no logo shows
    // if "end.swf" does not load.
    endAnim.reset(resources->loadSwf("end.swf"));
    if (endAnim) {
        endAnim->watchColor(1, logoWeight[0]);
        endAnim->watchColor(2, logoWeight[1]);
    }
    tentacleAnim.reset(resources->loadSwf("tentacle.swf"));
    if (tentacleAnim)
        tentacleAnim->addCommand("setCamera", setCameraCommand);

    tentacles = std::make_unique<TentacleEffect>(resources);
    tentacles->fullLines = good;

    stage1 = std::make_unique<Model3ds>("tentacle.3ds", resources);
    stage2 = std::make_unique<Model3ds>("tentacle2.3ds", resources);

    screenCopy = copy640;
    // A second copy beside copy640, because during a cut the old and the new view must exist at
    // the same time.
    cutCopy = static_cast<CopyScreenTexture*>(resources->get("CopyScreen640x480b"));

    grabTexture = static_cast<CopyScreenTexture*>(resources->get("Capture7"));
    grabTime = float(secondsForBeats(3));

    // The texture names are read once, so the Capture textures have to be registered before this
    // scene is built. An absent one leaves name 0 and a null copy, for which captureTexels falls
    // back to 640 x 480.
    for (int i = 0; i < 8; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Capture%d", i);
        const auto* capture = static_cast<CopyScreenTexture*>(resources->get(name));
        captureTextures[i] = capture ? capture->name : 0;
        captures[i] = capture;
    }
    glGenTextures(1, &captureTextures[8]);
    glBindTexture(GL_TEXTURE_RECTANGLE_NV, captureTextures[8]);
    resources->loadPngTexture("tamoend.png", 0, 640, 480);

    viewWorker = std::make_unique<platform::DrawWorker>();
    lineWorker = std::make_unique<platform::DrawWorker>();
    // Both workers are kept or neither is, so a test of viewWorker alone also answers for
    // lineWorker.
    if (!viewWorker->start(platform::pictureSize().width, platform::pictureSize().height) ||
        !lineWorker->start(platform::pictureSize().width, platform::pictureSize().height)) {
        viewWorker.reset();
        lineWorker.reset();
    }
}

EndScene::~EndScene() = default;

int EndScene::render(float t)
{
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_FOG);

    const float c = float(effectiveBeat(beatsAt(t)));
    updateRhythm(t, 2);
    // Rhythm time climbs by half for every whole effective beat, with the pulse on top: at c = 5.3
    // it is 2.5 plus the level.
    const float r = std::floor(c) * 0.5f + rhythmLevel;
    rhythmLevel = r;

    if (c < 32) {
        // Eight animation positions per effective beat, wrapped at 48, so the logo weights repeat
        // every six beats: c = 7 gives 56, which plays position 8.
        if (endAnim)
            endAnim->update(std::fmod(c * 8, 48.0f));
        firstMovement(c, r);
    } else if (c - 32 < 106) {
        // Latched on the first frame of the movement only, so that its time argument then advances
        // evenly in seconds, free of the pulse.
        if (!secondStarted) {
            secondStart = t + r;
            secondStarted = true;
        }
        secondMovement(c - 32, t - secondStart);
    } else {
        glClear(GL_COLOR_BUFFER_BIT);
    }

    grabOnce(t);
    return t >= duration ? 1 : 0;
}

void EndScene::firstMovement(float a, float b)
{
    const float dt = a - previousBeatA;
    previousBeatA = a;

    tentacles->lightAndShadow(a, b);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45, 1.3333333333333333, 0.1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // Four set-ups, one per beat, repeating every four.
    const float k = std::fmod(a, 4.0f);
    Vec3 eye, target;
    if (k < 1) {
        eye = vecSet(5 * std::cos(a), -1, 5 * std::sin(a));
        target = vecSet(0, -1, 0);
    } else if (k < 2) {
        eye = vecSet(5, -5, 5);
        target = vecSet(0, -0.5f, 0);
    } else if (k < 3) {
        eye = vecSet(7 * std::sin(2 * a), -7, 7);
        target = vecSet(3 * std::sin(a), -0.5f, 0);
    } else {
        eye = vecSet(0, -5, 3);
        target = vecSet(0, -1, 0);
    }
    // matLookAt supplies the rotation alone; the move to the eye has to follow it.
    Mat4 view = matLookAt(eye, target, vecSet(0, 1, 0));
    matTranslate(view, -eye.x, -eye.y, -eye.z);
    glMultMatrixf(view.m);

    tentacles->render(a);

    glColor4f(1, 1, 1, 0.5f);
    drawLogos(b);

    // Clearing the flag makes one raise give one flash, and a raise during a flash starts it over
    // at 1. The damping follows flashBeats down, which loses the effective beats since the last
    // frame after each drawing.
    if (*white) {
        flashBeats = 1;
        *white = 0;
    }
    if (flashBeats > 0) {
        glColor4f(1, 1, 1, 1);
        messDsdt->damping = flashBeats;
        messDsdt->jitter = 1.0f;
        simpleDsdt->render(a);
        flashBeats -= dt;
    }
}

void EndScene::drawLogos(float b)
{
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, -40, 5 * b - 150);

    TextModel* logos[2] = {bzedLogo.get(), qx7Logo.get()};
    const double lens[2] = {120, 160};
    for (int i = 0; i < 2; ++i) {
        const float w = logoWeight[i][3];
        if (!(w > 0))
            continue;
        // The logo's own turn lands on the projection stack, as it always has.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(lens[i], 1.3333333333333333, 0.1, 300);
        render::setLineWidth(4);
        glColor4f(1, 1, 1, w * 0.125f);
        logos[i]->animate(4 * b);
        logos[i]->render(0);

        // Starting again from identity keeps the first pass's turn from piling up on the second,
        // thinner pass, whose angle is jittered by up to 2 either way.
        glLoadIdentity();
        gluPerspective(100, 1.3333333333333333, 0.1, 300);
        render::setLineWidth(2);
        logos[i]->animate(4 * b + randomInRange(-2, 2));
        logos[i]->render(0);
    }
    glMatrixMode(GL_MODELVIEW);
}

Scene* createEndScene(DemoResources* resources)
{
    return new EndScene(resources);
}
