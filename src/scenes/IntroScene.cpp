// IntroScene.cpp -- beat windows, bar keying, camera passes and the floor.
#include "scenes/IntroScene.h"

#include "model/MathHelpers.h"
#include "model/Model3ds.h"
#include "scenes/TextModelTamo.h"
#include "registry/DemoResources.h"
#include "scenes/SceneFactory.h"
#include "scenes/VsTextEffect.h"
#include "swf/swfScript.h"
#include "render/PictureScale.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// Plays the scene by splitting the beat clock into four windows, each with its own drawing branch
// in render(). The bar animations write layer colours straight into barWeight and finalWeight, and
// the alphas there decide which cameras are drawn and how brightly. A branch therefore updates its
// animation first, then reads the weights, and evaluates the model before applying a camera from
// it.
const char* const kCameraNames[4] = {"Camera01", "Camera02", "Camera03", "Camera04"};
}

int introWindow(long double b)
{
    // The windows are half-open, so beat 8 belongs to window 1. Negative beats and NaN fail all
    // three tests and end up in window 3.
    if (b >= 0 && b < 8)
        return 0;
    if (b >= 8 && b < 20)
        return 1;
    if (b >= 20 && b < 28)
        return 2;
    return 3;
}

float finalCameraFrame(long double b)
{
    // Beat 24 maps to 11.5 and so to frame 115. The cap is reached at about beat 26.24, and the
    // camera holds still from there on.
    return std::min(mapRange(float(b), 20, 28, 9, 14) * 10, 129.0f);
}

IntroScene::IntroScene(DemoResources* resources) : Scene(resources)
{
    duration = float(secondsForBeats(32));
    // The logo draws from the shared random sequence: it comes first.
    logo = std::make_unique<TextModelTamo>(resources);
    tamoModel = std::make_unique<Model3ds>("tamo.3ds", resources);
    tamoModel->farPlane = 1800;
    vsText = std::make_unique<VsTextEffect>(resources);

    // All three camera-cut animations write the same four weights; the one
    // updated last in a frame wins.
    for (int i = 0; i < 3; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "bar%d.swf", i);
        bars[i].reset(resources->loadSwf(name));
        vsText->bars[i] = bars[i].get();
        if (!bars[i])
            continue;
        for (int layer = 1; layer <= 4; ++layer)
            bars[i]->watchColor(layer, barWeight[layer - 1]);
    }
    for (int k = 0; k < 4; ++k)
        vsText->weights[k] = &barWeight[k][3];
    bars[3].reset(resources->loadSwf("bar3.swf"));
    if (bars[3])
        bars[3]->watchColor(1, finalWeight);

    // The grab shows the intro on an end-scene screen: taken while the logo
    // fills the picture through "Camera05", before it backs away to a small
    // word over the floor's outline.
    grabTexture = static_cast<CopyScreenTexture*>(resources->get("Capture0"));
    grabTime = float(secondsForBeats(21.25));
}

IntroScene::~IntroScene() = default;

void IntroScene::drawLogo(float alpha)
{
    tamoModel->applyObjectNode("Text01");
    render::setLineWidth(4);
    glColor4f(0, 1, 0, alpha);
    logo->render(0);
    render::setLineWidth(1);
    glColor4f(0, 1, 0, alpha);
    logo->render(0);
}

int IntroScene::render(float t)
{
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);

    updateRhythm(t, 0);
    const long double b = beatsAt(t);

    switch (introWindow(b)) {
    case 0:
        vsText->level = rhythmLevel;
        vsText->render(float(b));
        break;

    case 1: {
        rhythmLevel = rhythmLevel * 10;
        tamoModel->evaluate(float(std::fmod(b * 20, 120.0L)));
        logo->animate(std::fmod(rhythmLevel, 10.0f));
        if (swfScript* bar = bars[barAnimationFor(b)].get())
            bar->update(barFrame(b));
        for (int n = 0; n < 4; ++n) {
            const float weight = barWeight[n][3];
            if (!(weight > 0))
                continue;
            tamoModel->applyCamera(kCameraNames[n], 640, 480);
            drawLogo(weight * 0.125f);
        }
        break;
    }

    case 2:
        logo->frameHighlight = 1;
        if (bars[3])
            bars[3]->update(double((b - 20) * 16));
        if (finalWeight[3] != 0) {
            rhythmLevel = rhythmLevel * 10;
            logo->animate(std::fmod(rhythmLevel, 10.0f));
            tamoModel->evaluate(finalCameraFrame(b));
            tamoModel->applyCamera("Camera05", 640, 480);
            drawLogo(finalWeight[3] * 0.125f);
        }
        break;

    default: {
        const float s = mapRange(float(b), 28, 32, 0, 3);
        tamoModel->evaluate(120);
        tamoModel->applyCamera("Camera05", 640, 480);
        tamoModel->applyObjectNode("Text01");
        // While their frame flattens into the floor and the first lines
        // sweep across it, the letters dissolve from the weight "bar3.swf"
        // left them at: the logo hands over to the floor on the beat instead
        // of leaving one faint outline alone.
        const float letters = (1 - s / 2) * finalWeight[3] * 0.125f;
        if (s < 2 && letters > 0) {
            for (float width : {4.0f, 1.0f}) {
                render::setLineWidth(width);
                glColor4f(0, 1, 0, letters);
                logo->drawLetters();
            }
        }
        render::setLineWidth(4);
        glColor4f(0, 1, 0, 0.125f);
        logo->drawFloorMorph(s);
        render::setLineWidth(1);
        glColor4f(0, 1, 0, 0.25f);
        logo->drawFloorMorph(s);
        break;
    }
    }

    grabOnce(t);
    return t >= duration ? 1 : 0;
}

void IntroScene::warmUp()
{
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-400, 400, -300, 300, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    vsText->warmUp();
    drawLogo(0.125f);
    for (float s : {0.5f, 1.5f}) {
        glLoadIdentity();
        tamoModel->applyObjectNode("Text01");
        for (float width : {4.0f, 1.0f}) {
            render::setLineWidth(width);
            glColor4f(0, 1, 0, 0.125f);
            logo->drawFloorMorph(s);
        }
    }
    render::setLineWidth(1);
}

Scene* createIntroScene(DemoResources* resources)
{
    return new IntroScene(resources);
}
