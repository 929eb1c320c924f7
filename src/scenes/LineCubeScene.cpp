// LineCubeScene.cpp -- the head-on ribbons in the pbuffer, the weighted
// camera passes, the disc with its polar grid and rose-curve cells, the two
// overlay fades.
#include "scenes/LineCubeScene.h"

#include "model/MathHelpers.h"
#include "model/Model3ds.h"
#include "platform/glext/NvidiaGl.h"
#include "render/COverlayImage.h"
#include "render/CopyScreenTexture.h"
#include "render/PBuffer.h"
#include "registry/DemoResources.h"
#include "resources/TextureHolder.h"
#include "scenes/SceneFactory.h"
#include "scenes/SplineRibbons.h"
#include "swf/swfScript.h"
#include "render/PictureScale.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

namespace {

const char* const kCameraNames[4] = {"Camera01", "Camera02", "Camera03", "Camera04"};

// Remainder in 0..n-1, also for negative values.
int wrap(int value, int n)
{
    const int r = value % n;
    return r < 0 ? r + n : r;
}

} // namespace

LineCubeScene::LineCubeScene(DemoResources* resources) : Scene(resources)
{
    duration = float(secondsForBeats(32));
    grabTexture = static_cast<CopyScreenTexture*>(resources->get("Capture2"));
    grabTime = 1.0f;

    animation.reset(resources->loadSwf("linecube.swf"));
    if (animation)
        for (int k = 1; k <= 4; ++k)
            animation->watchColor(k, layerColours[k - 1]);

    model = std::make_unique<Model3ds>("linecube.3ds", resources);
    ribbons = std::make_unique<SplineRibbons>();
    mask = static_cast<TextureHolder*>(resources->get("CircleMask"));

    // Ten rings from radius 5 to 30 and nineteen spokes between them.
    gridList.beginCompile();
    for (int i = 0; i < ringCount; ++i) {
        const float r = mapRange(float(i), 0, 9, 5, 30);
        glBegin(GL_LINE_LOOP);
        for (int j = 0; j < 100; ++j) {
            const float a = mapRange(float(j), 0, 100, 0, 6.28318f);
            glVertex3f(r * std::cos(a), r * std::sin(a), 0);
        }
        glEnd();
    }
    glBegin(GL_LINES);
    for (int j = 0; j < 19; ++j) {
        const float a = mapRange(float(j), 0, 19, 0, 6.28318f);
        glVertex3f(30 * std::cos(a), 30 * std::sin(a), 0);
        glVertex3f(5 * std::cos(a), 5 * std::sin(a), 0);
    }
    glEnd();
    gridList.endCompile();

    // The rose curve, one point per grid cell it enters (cells of the
    // doubled point, so the stored curve runs over the inner rings).
    rosePointCount = 0;
    int lastRing = -1, lastSpoke = -1;
    for (int j = 0; j < 1000 && rosePointCount < maxRosePoints; ++j) {
        const float c = mapRange(float(j), 0, 1000, 0, 12.56636f);
        const float x = std::cos(3 * c) * std::sin(2 * c);
        const float y = std::sin(4 * c);
        int ring, spoke;
        cellOf(2 * x, 2 * y, ring, spoke);
        if (ring != lastRing || spoke != lastSpoke) {
            rosePoints[rosePointCount++] = {x, y, 0};
            lastRing = ring;
            lastSpoke = spoke;
        }
    }

    overlay1 = std::make_unique<COverlayImage>("tamo1.png", resources);
    overlay2 = std::make_unique<COverlayImage>("tamo2.png", resources);
    warmUpDriver();
}

void LineCubeScene::warmUpDriver()
{
    // The driver prepares its drawing code for each new combination of
    // state on first use, which made the scene's first frame several times
    // longer than the others. Draw every kind of primitive of a frame once
    // here, in both contexts, and leave the picture and the state as they
    // were (the loading screen draws over the picture anyway).
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    const float savedAlpha = ribbons->alpha;

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDisable(GL_DEPTH_TEST);
    drawHeadOn(0);
    copyHeadOn();
    if (model->file) {
        model->evaluate(50);
        model->applyCamera(kCameraNames[0], 640, 480);
    }
    cubeWeight = 1;
    ribbons->render(0);
    ribbons->drawCubeEdges(1);
    drawLineCube();
    glColor4f(1, 1, 1, 0.5f);
    overlay1->render(0);
    glFinish();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);

    ribbons->alpha = savedAlpha;
    cubeWeight = 0;
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}

LineCubeScene::~LineCubeScene() = default;

void LineCubeScene::cellOf(float x, float y, int& ring, int& spoke)
{
    const float g = std::sqrt(x * x + y * y);
    ring = int(mapRange(g, 0, 1.4142135f, 0, float(ringCount)));
    // The origin has no angle: it counts as 0. The cosine is clamped, as
    // rounding can take x / g a hair past 1.
    float angle = 0;
    if (g > 0) {
        angle = std::acos(std::clamp(x / g, -1.0f, 1.0f));
        if (y < 0)
            angle = 6.28318f - angle;
    }
    spoke = int(float(spokeCount - 1) * angle * 0.15915507752443828);
}

void LineCubeScene::drawHeadOn(float a)
{
    if (!pbuffer || !copy512)
        return;
    pbuffer->makeCurrent();
    // The pbuffer's context is shared with other scenes: start from black.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(90, 1, 1, 100);
    glMatrixMode(GL_MODELVIEW);
    const GLfloat back[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -10, 1};
    glLoadIdentity();
    glMultMatrixf(back);
    ribbons->render(a); // with the alpha of the previous frame's last pass
    // Leaving the context hands its lines to its own rasterizer threads;
    // the copy comes after the camera passes' ribbons, which this thread
    // sets up meanwhile.
    pbuffer->restoreWindow();
}

void LineCubeScene::copyHeadOn()
{
    if (!pbuffer || !copy512)
        return;
    pbuffer->makeCurrent();
    copy512->copy(0, 0, 0, 0);
    pbuffer->restoreWindow();
}

int LineCubeScene::render(float t)
{
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDisable(GL_DEPTH_TEST);

    // The pulse follows the whole timeline's time, not the scene's.
    updateRhythm(t + start, 0);
    pulse = rhythmLevel;
    updateRhythm(t + start, 0);
    const float a = 8 * rhythmLevel;

    ribbons->setCubeAngle(a);
    drawHeadOn(a);

    // The level picks the camera mix: frames 0..8 of the animation.
    if (animation)
        animation->update(a);
    beat = float(beatsAt(t));
    ribbonX = cameraRibbonParameter(a);
    drawCameraPasses(t, a);

    grabOnce(t);

    if (beat > 4 && beat < 16.5f) {
        glColor4f(1, 1, 1, std::min(4 * std::sin(mapRange(beat, 4, 16.5f, 0, 3.14159f)), 0.75f));
        overlay1->render(0);
    }
    if (beat > 20 && beat < 28) {
        glColor4f(1, 1, 1, std::min(4 * std::sin(mapRange(beat, 20, 28, 0, 3.14159f)), 0.75f));
        overlay2->render(0);
    }
    return t >= duration ? 1 : 0;
}

void LineCubeScene::drawCameraPasses(float t, float a)
{
    passCount = 0;
    // Without its model the scene has no camera to look through.
    if (!model->file) {
        copyHeadOn();
        return;
    }
    const bool closing = beat >= 28;
    if (!closing) {
        model->evaluate(std::fmod((t + 15) * 10, 100.0f));
        for (int k = 0; k < 4; ++k) {
            const float w = layerColours[k][3];
            if (w == 0)
                continue;
            passCameras[passCount] = kCameraNames[k];
            passWeights[passCount++] = w;
        }
    } else {
        const float s = mapRange(beat, 28, 32, 6, 9);
        model->evaluate(std::fmod(10 * s, 100.0f));
        passCameras[passCount] = "Camera05";
        passWeights[passCount++] = 1;
    }
    auto applyPass = [&](int pass) {
        if (closing)
            model->applyCameraWithUp(passCameras[pass], 640, 480);
        else
            model->applyCamera(passCameras[pass], 640, 480);
        cubeWeight = passWeights[pass];
    };
    // Every pass adds light, so the ribbons of all passes can come first and
    // the discs, which need the head-on picture, after it has been copied:
    // the same sum, while the pbuffer's threads draw the head-on ribbons.
    const float x = cameraRibbonParameter(a);
    for (int pass = 0; pass < passCount; ++pass) {
        applyPass(pass);
        ribbons->alpha = cubeWeight;
        ribbons->render(x);
        // The turning cube the strokes swirl in, its edges glowing.
        ribbons->drawCubeEdges(cubeWeight);
    }
    copyHeadOn();
    for (int pass = 0; pass < passCount; ++pass) {
        applyPass(pass);
        drawLineCube();
    }
}

void LineCubeScene::drawLineCube()
{
    glTranslatef(0, 0, -20);

    // The head-on ribbons through the circle mask: a glowing disc.
    if (copy512) {
        glActiveTextureARB(GL_TEXTURE1_ARB);
        copy512->bind();
        copy512->enable();
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    glActiveTextureARB(GL_TEXTURE0_ARB);
    if (mask) {
        glEnable(mask->target);
        mask->bind();
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    glColor4f(1, 1, 1, 1);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    glBegin(GL_QUADS);
    for (const auto& uv : corners) {
        glMultiTexCoord2fARB(GL_TEXTURE0_ARB, uv[0], uv[1]);
        glMultiTexCoord2fARB(GL_TEXTURE1_ARB, uv[0], uv[1]);
        glVertex3f(uv[0] * 60 - 30, uv[1] * 60 - 30, 0);
    }
    glEnd();
    if (copy512) {
        glActiveTextureARB(GL_TEXTURE1_ARB);
        copy512->disable();
    }
    glActiveTextureARB(GL_TEXTURE0_ARB);
    if (mask)
        glDisable(mask->target);

    // The polar grid, glowing.
    glColor4f(1, 1, 1, cubeWeight * 0.125f);
    for (float width : {8.0f, 4.0f, 1.0f}) {
        render::setLineWidth(width);
        gridList.draw();
    }

    // Twenty cells along the rose curve, four-fold, the trail fading in.
    LitCell cells[80];
    const int count = litCells(cells);
    for (int i = 0; i < count; ++i) {
        glColor4f(1, 1, 1, cells[i].alpha * cubeWeight);
        drawCell(cells[i].ring, cells[i].spoke);
    }
}

int LineCubeScene::litCells(LitCell* cells) const
{
    if (rosePointCount <= 0)
        return 0;
    const int first = int(int(mapRange(pulse, 0, 1, 0, 4) * float(rosePointCount)) * 0.07957753876221914);
    const float c = std::cos(1.570795f), s = std::sin(1.570795f);
    int count = 0;
    // Brightest first, so a cell the trail (or a turned copy) reaches again
    // keeps its brightest alpha and is filled once: the additive fill would
    // otherwise turn it white.
    for (int i = 19; i >= 0; --i) {
        const float alpha = mapRange(float(i), 0, 19, 0, 0.75f);
        const Vec3& p = rosePoints[wrap(first + i, rosePointCount)];
        const float turnedX = p.x * c - p.y * s, turnedY = p.x * s + p.y * c;
        const float points[4][2] = {{p.x, p.y}, {-p.x, -p.y}, {turnedX, turnedY}, {-turnedX, -turnedY}};
        for (const auto& q : points) {
            int ring, spoke;
            cellOf(q[0], q[1], ring, spoke);
            ring = wrap(ring, ringCount);
            spoke = wrap(spoke, spokeCount - 1);
            bool seen = false;
            for (int k = 0; k < count && !seen; ++k)
                seen = cells[k].ring == ring && cells[k].spoke == spoke;
            if (!seen)
                cells[count++] = {ring, spoke, alpha};
        }
    }
    return count;
}

float LineCubeScene::cameraRibbonParameter(float a)
{
    return a / 2 + ribbonShift;
}

void LineCubeScene::drawCell(int ring, int spoke)
{
    ring = wrap(ring, ringCount);
    spoke = wrap(spoke, spokeCount - 1);
    const float inner = mapRange(float(ring), 0, ringCount - 1, 5, 30);
    // The last ring's outer edge wraps to the innermost radius.
    const float outer = mapRange(float((ring + 1) % ringCount), 0, ringCount - 1, 5, 30);
    float a1 = mapRange(float(spoke), 0, spokeCount - 1, 0, 6.28318f);
    float a2 = mapRange(float((spoke + 1) % spokeCount), 0, spokeCount - 1, 0, 6.28318f);
    if (a2 < a1)
        std::swap(a1, a2);

    glBegin(GL_TRIANGLE_STRIP);
    glVertex3f(outer * std::cos(a1), outer * std::sin(a1), 0);
    for (int i = 0; i < 10; ++i) {
        const float a = mapRange(float(i), 0, 9, a1, a2);
        const float r = i % 2 == 0 ? inner : outer;
        glVertex3f(r * std::cos(a), r * std::sin(a), 0);
    }
    glVertex3f(inner * std::cos(a2), inner * std::sin(a2), 0);
    glEnd();
}

Scene* createLineCubeScene(DemoResources* resources)
{
    return new LineCubeScene(resources);
}
