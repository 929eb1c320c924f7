// TunnelScene.cpp -- fog, the rhythm-driven camera, the tube, the distortion.
#include "scenes/TunnelScene.h"

#include "model/Model3ds.h"
#include "render/DsdtEffect.h"
#include "render/OffsetMap.h"
#include "render/PBuffer.h"
#include "registry/DemoResources.h"
#include "scenes/SceneFactory.h"
#include "scenes/TunnelEffect.h"

#include <GL/gl.h>

#include <cmath>

TunnelFlash& tunnelFlash()
{
    static TunnelFlash flash;
    return flash;
}

TunnelScene::TunnelScene(DemoResources* resources) : Scene(resources)
{
    duration = float(secondsForBeats(32));
    tunnelModel = std::make_unique<Model3ds>("tunnel.3ds", resources);
    // The ribbons inside draw their curves from the shared random sequence.
    tube = std::make_unique<TunnelEffect>(resources);
    grabTexture = static_cast<CopyScreenTexture*>(resources->get("Capture3"));
    grabTime = 5.0f;
    warmUpDriver();
}

namespace {

// An offset map that keeps its zeros: lets the distortion draw without
// regenerating the shared map, which would draw from the random sequence.
class StillOffsetMap : public OffsetMap {
public:
    StillOffsetMap() : OffsetMap(128, 128) {}
    void regenerate(float) override {}
};

} // namespace

void TunnelScene::warmUpDriver()
{
    // The driver prepares its drawing code for each new combination of
    // state on first use, which made the first frame, and the first frame
    // of distortion, many times longer than the others. Draw every kind of
    // primitive of a frame once here, in both contexts, and leave the state
    // as it was; the loading screen draws over the picture afterwards. The
    // far plane stays at 300 for the first frame.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    if (pbuffer) {
        pbuffer->makeCurrent();
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        pbuffer->restoreWindow();
    }

    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_FOG);
    glFogf(GL_FOG_START, 150);
    glFogf(GL_FOG_END, 250);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    tube->pbuffer = pbuffer;
    tube->copy = copy512;
    tunnelModel->evaluate(50);
    tunnelModel->applyCamera("Camera01", 640, 480);
    tube->cameraPosition = tunnelModel->cameraPosition("Camera01");
    glRotatef(90, 1, 0, 0);
    glColor4f(1, 1, 1, 0.125f);
    tube->render(0);
    glColor4f(1, 1, 1, 1);
    if (simpleDsdt) {
        StillOffsetMap still;
        OffsetMap* shared = simpleDsdt->offsetMap;
        simpleDsdt->offsetMap = &still;
        simpleDsdt->render(0);
        simpleDsdt->offsetMap = shared;
    }
    glFinish();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);

    if (pbuffer) {
        pbuffer->makeCurrent();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glPopAttrib();
        pbuffer->restoreWindow();
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}

TunnelScene::~TunnelScene() = default;

int TunnelScene::render(float t)
{
    TunnelFlash& flash = tunnelFlash();
    const float dt = t - flash.previousTime;
    flash.previousTime = t;
    // The first raise of the flag this scene sees is lowered at once.
    if (flash.whiteSeen < 1 && white && *white != 0) {
        flash.whiteSeen += 1;
        *white = 0;
    }

    // A scene before may leave outlines on (the polygon mode is not among
    // the state the Demo restores); the wall, the tiles and the distortion's
    // full-screen quad are filled.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_FOG);
    glFogf(GL_FOG_START, 150);
    glFogf(GL_FOG_END, 250);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    tube->pbuffer = pbuffer;
    tube->copy = copy512;

    updateRhythm(t, 0);
    rhythmLevel = rhythmLevel * 10;
    const float level = rhythmLevel;

    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);

    // Whether this frame is distorted is known once the rhythm has run (its
    // animations raise "white"); the map is then computed while the driver
    // draws the ribbons.
    const bool distorting = distortionDue(t);
    if (distorting)
        tube->whileRibbonsDraw = [this, t] { regenerateDistortion(t); };

    // One pass of the camera's key-frames 0..100 per pulse of the rhythm.
    tunnelModel->evaluate(std::fmod(level * 10, 100.0f));
    tunnelModel->applyCamera("Camera01", 640, 480);
    // Applies from the next frame's projection: the first frame sees 300.
    tunnelModel->farPlane = 1000;
    tube->cameraPosition = tunnelModel->cameraPosition("Camera01");
    tube->chasePhase = tileChasePhase(t);

    // The tube's local z axis along the file's y axis, the direction of flight.
    glRotatef(90, 1, 0, 0);
    glColor4f(1, 1, 1, 0.125f);
    tube->render(level);
    tube->whileRibbonsDraw = nullptr;
    glColor4f(1, 1, 1, 1);

    distorted = distorting;
    if (distorting) {
        if (simpleDsdt)
            simpleDsdt->renderWithCurrentMap();
        flash.flashLeft = flash.flashLeft - dt;
    }
    grabOnce(t);
    return t >= duration ? 1 : 0;
}

// From beat 28 on, and while a flash lasts. A raised flag is not lowered
// here: while it stays up the flash is renewed.
bool TunnelScene::distortionDue(float t)
{
    TunnelFlash& flash = tunnelFlash();
    const float e = float(secondsForBeats(28));
    if (white && *white != 0)
        flash.flashLeft = 0.5f;
    return t > e || flash.flashLeft > 0;
}

// The displacement scales by 1 - damping: full at beat 28, half at the end,
// more than full during a flash before beat 28 (negative damping).
void TunnelScene::regenerateDistortion(float t)
{
    const float e = float(secondsForBeats(28));
    const float ramp = (t - e) / ((duration - e) * 2);
    if (messDsdt) {
        messDsdt->damping = ramp;
        messDsdt->jitter = 1.0f;
    }
    if (simpleDsdt && simpleDsdt->offsetMap)
        simpleDsdt->offsetMap->regenerate(t);
}

Scene* createTunnelScene(DemoResources* resources)
{
    return new TunnelScene(resources);
}
