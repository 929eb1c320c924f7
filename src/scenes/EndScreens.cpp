// EndScreens.cpp -- the end scene's second movement: the "setCamera"
// handler, the off-screen creature views and the floating screens.
#include "scenes/EndScreens.h"

#include "model/MathHelpers.h"
#include "model/Model3ds.h"
#include "platform/glext/NvidiaGl.h"
#include "platform/sdl/DrawWorker.h"
#include "render/CopyScreenTexture.h"
#include "render/DsdtEffect.h"
#include "render/OffsetMap.h"
#include "render/ShadowLight.h"
#include "scenes/EndScene.h"
#include "scenes/TentacleEffect.h"
#include "scenes/TextModelBzed.h"
#include "scenes/TextModelQx7.h"
#include "swf/swfScript.h"
#include "render/PictureScale.h"

#include <GL/glu.h>
#include <strings.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

// The state lives outside the scene because the "setCamera" handler is a plain function that gets
// no scene to work on. It is created on the first call and shared by every later one.
EndScreenState& endScreens()
{
    static EndScreenState state;
    return state;
}

// Only records the cut; secondMovement does the drawing. A name equal to the current one starts a
// cut as well, and a command during a cut restarts it from the screen that was current.
int setCameraCommand(swfTimeline*, swfWords words)
{
    if (words.size() < 2) {
        std::printf("end scene: setCamera without a screen name, ignored\n");
        return 0;
    }
    EndScreenState& s = endScreens();
    s.previousScreenCamera = s.screenCamera;
    s.screenCamera = words[1];
    // Exactly 2 marks a cut whose screen places are still to be computed; secondMovement tests for
    // this value and then counts it down over two effective beats.
    s.cutBlend = 2;
    return 0;
}

// Tells captures from creature views: -1 means a view, 0..8 is an index into captureTextures.
// "cap3" gives 3, "cap" without digits gives 0, and "cap9" or "cap-1" falls to 8, the ending
// picture, so the index stays within the array.
int captureIndex(const std::string& name)
{
    if (name.size() < 3 || strncasecmp(name.c_str(), "cap", 3) != 0)
        return -1;
    const long n = std::strtol(name.c_str() + 3, nullptr, 10);
    return (n < 0 || n > 8) ? 8 : int(n);
}

// Turns a camera matrix, which takes the world to the eye, into the placement of the camera in the
// world. The bottom row is taken to be 0 0 0 1 and is not read. A pure move by (3, 0, 0) comes
// back as a move by (-3, 0, 0); a matrix with determinant zero gives the identity.
Mat4 affineInverse(const Mat4& m)
{
    // The 3×3 part by its adjugate, the translation by -A⁻¹·t.
    const float* a = m.m;
    const float c00 = a[5] * a[10] - a[9] * a[6], c01 = a[9] * a[2] - a[1] * a[10],
                c02 = a[1] * a[6] - a[5] * a[2];
    const float c10 = a[8] * a[6] - a[4] * a[10], c11 = a[0] * a[10] - a[8] * a[2],
                c12 = a[4] * a[2] - a[0] * a[6];
    const float c20 = a[4] * a[9] - a[8] * a[5], c21 = a[8] * a[1] - a[0] * a[9],
                c22 = a[0] * a[5] - a[4] * a[1];
    const float det = a[0] * c00 + a[4] * c01 + a[8] * c02;
    Mat4 r = matIdentity();
    if (det == 0)
        return r;
    const float inv = 1 / det;
    // Column-major: r[col*4 + row].
    r.m[0] = c00 * inv; r.m[4] = c10 * inv; r.m[8] = c20 * inv;
    r.m[1] = c01 * inv; r.m[5] = c11 * inv; r.m[9] = c21 * inv;
    r.m[2] = c02 * inv; r.m[6] = c12 * inv; r.m[10] = c22 * inv;
    for (int row = 0; row < 3; ++row)
        r.m[12 + row] = -(r.m[row] * a[12] + r.m[4 + row] * a[13] + r.m[8 + row] * a[14]);
    return r;
}

namespace {

bool isCaptureName(const char* name)
{
    return strncasecmp(name, "cap", 3) == 0;
}

// The screen's place in front of the camera: 1.9 ahead, facing it.
void placeScreen()
{
    // Applied to a vertex from the last call to the first: enlarge, tip the flat square upright,
    // push it ahead along y, the viewing direction of the Z-up cameras. With drawScreen's 0.75 the
    // corner (1, 1, 0) ends at (1.1, 1.9, 0.825).
    glTranslatef(0, 1.9f, 0);
    glRotatef(90, 1, 0, 0);
    glScalef(1.1f, 1.1f, 1.1f);
}

void screenFrame()
{
    glBegin(GL_LINE_LOOP);
    glVertex3f(-1, -1, 0);
    glVertex3f(1, -1, 0);
    glVertex3f(1, 1, 0);
    glVertex3f(-1, 1, 0);
    glEnd();
}

} // namespace

// One frame goes through a fixed order: the animation may issue a cut, the camera is evaluated,
// the creature views are drawn and copied to textures, and only then is the picture cleared and
// the screens drawn with those copies. Here a is effective beats since beat 32 and b is seconds.
void EndScene::secondMovement(float a, float b)
{
    EndScreenState& s = endScreens();
    const float dt = a - s.previousBeatB;
    s.previousBeatB = a;

    tentacles->prepareLines(b);
    // Latched: once past beat 80, views stay distorted for the rest of the movement.
    if (a > 80)
        s.distortViews = true;
    if (tentacleAnim) {
        // Up to beat 92 the beat itself is the animation position; afterwards the position is held
        // at 100.
        if (a > 92) {
            tentacleAnim->update(100);
        } else {
            const float p = a > 90 ? 90 + std::fmod(a - 90, 8.0f) : a;
            tentacleAnim->update(p);
        }
    }
    if (a > 92)
        s.endingCapture = true;

    const float seconds = float(secondsForBeats(a));
    stage2->evaluate(seconds * 10);

    if (s.cutBlend > 0) {
        // Runs on the first frame of a cut. The old screen is pinned where the camera is now and
        // the new one where it will be two beats later, when the cut ends, so a cut at beat 40
        // uses the camera of beats 40 and 42 and the camera floats from one screen to the other.
        if (s.cutBlend == 2) {
            s.oldScreenMatrix = affineInverse(stage2->cameraMatrix("Camera01"));
            stage2->evaluate(float(secondsForBeats(a + 2)) * 10);
            s.newScreenMatrix = affineInverse(stage2->cameraMatrix("Camera01"));
            // Back to the present time, since applyCamera below reads the evaluated model; without
            // this the picture would jump two beats ahead for one frame.
            stage2->evaluate(seconds * 10);
        }
        renderCutViews(s.previousScreenCamera.c_str(), s.screenCamera.c_str(), seconds);
    } else {
        renderView(s.screenCamera.c_str(), seconds, screenCopy, viewWorker.get(), lineWorker.get());
    }

    // The views were drawn in this same picture and live on in their copies, so it is wiped before
    // the screens go in.
    glClear(GL_COLOR_BUFFER_BIT);
    stage2->applyCamera("Camera01", 640, 480);

    if (s.cutBlend > 0) {
        glPushMatrix();
        glMultMatrixf(s.oldScreenMatrix.m);
        placeScreen();
        drawScreen(s.previousScreenCamera.c_str(), screenCopy);
        glPopMatrix();
        glPushMatrix();
        glMultMatrixf(s.newScreenMatrix.m);
        placeScreen();
        drawScreen(s.screenCamera.c_str(), cutCopy);
        glPopMatrix();
        // Counted down after drawing, so the first frame of a cut still shows the full value. It
        // may end slightly below zero, which the other branch sets back to 0.
        s.cutBlend -= dt;
    } else {
        // The inverse cancels the camera just applied, so the screen holds still before the viewer
        // however the camera moves. The matrix is not popped: the black frame after beat 92 is
        // drawn in it.
        glMultMatrixf(affineInverse(stage2->cameraMatrix("Camera01")).m);
        placeScreen();
        drawScreen(s.screenCamera.c_str(), screenCopy);
        s.cutBlend = 0;
    }

    if (a > 92) {
        // A black frame over the screen's own, then the whole picture in a
        // slow pulse of distortion.
        glDisable(GL_BLEND);
        // Blending has to be off here: under the additive blending black would add nothing and the
        // green outline would stay. The wider line and the same 0.75 squash make it cover that
        // outline.
        glColor4f(0, 0, 0, 1);
        render::setLineWidth(4);
        glScalef(1, 0.75f, 1);
        screenFrame();
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glEnable(GL_BLEND);
        glColor4f(1, 1, 1, 1);
        // At beats 92 and 106 the cosine is 1 and the damping 0.05; at beat 99 it is -1, which
        // gives 1.05, cut to 1.
        messDsdt->damping =
            std::min(1.0f, 1.05f - (std::cos(mapRange(a, 92, 106, 0, 6.28318f)) + 1) * 0.5f);
        messDsdt->jitter = 1.0f;
        simpleDsdt->render(a * a);
    }
}

void EndScene::renderCutViews(const char* previous, const char* current, float t)
{
    // The views share nothing but the bent tentacles, which they only read,
    // and "tentacle.3ds"'s camera, which "Camera0" moves: two "Camera0"
    // views are drawn one after the other.
    const bool apart = viewWorker && !isCaptureName(previous) && !isCaptureName(current) &&
                       !(strcasecmp(previous, "Camera0") == 0 && strcasecmp(current, "Camera0") == 0);
    // A capture name leaves nothing to draw, so a thread would gain nothing; renderView returns at
    // once for it.
    if (!apart) {
        renderView(previous, t, screenCopy);
        renderView(current, t, cutCopy);
        return;
    }
    // The task keeps its own copy of the name, as it runs on another thread and must not depend on
    // the caller's pointer.
    const std::string name = previous;
    viewWorker->run([this, name, t] { renderView(name.c_str(), t, screenCopy); });
    // The state the previous view's lines would have left for this one's glow.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    // Only the wide passes are handed on, because the view worker is busy with the previous view.
    renderView(current, t, cutCopy, lineWorker.get());
    // The caller draws screenCopy next, so the worker must have filled it by then.
    viewWorker->join();
}

void EndScene::renderView(const char* name, float t, CopyScreenTexture* target, platform::DrawWorker* wide,
                          platform::DrawWorker* middle)
{
    // Captures are sampled straight from their own textures by drawScreen, so the target is left
    // as it was.
    if (isCaptureName(name))
        return;
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 640, 480, 0, 0, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // A green glow rising over the lower half, under the blending left on.
    glBegin(GL_QUADS);
    glColor4f(0, 0, 0, 0);
    glVertex2f(0, 0);
    glVertex2f(640, 0);
    glVertex2f(640, 240);
    glVertex2f(0, 240);
    glVertex2f(0, 240);
    glVertex2f(640, 240);
    // Colour and alpha both rise from zero, so the added light grows with the square of the
    // height: halfway down, at y = 360, green is 0.125 and alpha 0.5, which adds 0.0625, against
    // 0.25 at the bottom edge.
    glColor4f(0, 0.25f, 0, 1);
    glVertex2f(640, 480);
    glVertex2f(0, 480);
    glEnd();

    Vec3 eye{0, 0, 0};
    bool circling = true;
    if (strcasecmp(name, "Camera0") == 0) {
        circling = false;
        // Plays 15 frames per second and wraps at 100: t = 8 gives 120, so frame 20.
        stage1->evaluate(std::fmod(t * 15, 100.0f));
        stage1->applyCamera("Camera0", 640, 480);
    } else if (strcasecmp(name, "inside") == 0) {
        eye = vecSet(5 * std::cos(t), 0, 5 * std::sin(t));
    } else if (strcasecmp(name, "circle") == 0) {
        eye = vecSet(50 * std::cos(t), 0, 50 * std::sin(t));
    } else if (strcasecmp(name, "uptop") == 0) {
        eye = vecSet(50, 50, 50);
    } else {
        circling = false; // the orthographic set-up stays
    }
    if (circling) {
        Mat4 view = matLookAt(eye, vecSet(0, 0, 0), vecSet(0, 1, 0));
        matTranslate(view, -eye.x, -eye.y, -eye.z);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45, 1.3333333333333333, 0.1, 150);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(view.m);
    }

    // Scales the creature and not the camera, so the "inside" eye, 5 from the centre, sits at 5/7
    // of a unit in the creature's own measure.
    glScalef(7, 7, 7);
    // The glowing passes add up in any order: those handed to workers are
    // drawn from there onto this picture, in this camera, while the others
    // are drawn here.
    unsigned here = TentacleEffect::kAllLines;
    // A worker draws in another context with matrices of its own, so this camera is read back and
    // handed over by value.
    std::array<GLfloat, 16> projection{}, modelview{};
    if (wide || middle) {
        glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview.data());
    }
    // The middle helper counts only with fullLines set; otherwise its bit stays in `here` and goes
    // to the call below.
    platform::DrawWorker* helpers[2] = {wide, tentacles->fullLines ? middle : nullptr};
    const unsigned handed[2] = {TentacleEffect::kWideLines, TentacleEffect::kMiddleLines};
    for (int i = 0; i < 2; ++i) {
        if (!helpers[i])
            continue;
        const unsigned passes = handed[i];
        // Taken out of the local share, or the pass would be added twice and glow too brightly.
        here &= ~passes;
        helpers[i]->runOntoPicture([this, t, passes, projection, modelview] {
            glMatrixMode(GL_PROJECTION);
            glLoadMatrixf(projection.data());
            glMatrixMode(GL_MODELVIEW);
            glLoadMatrixf(modelview.data());
            tentacles->drawLines(t, passes);
        });
    }
    tentacles->drawLines(t, here);
    // Joining brings the workers' light onto this picture, so it has to come before the copy.
    for (platform::DrawWorker* helper : helpers)
        if (helper)
            helper->join();
    if (target)
        target->copy(0, 0, 0, 0);
}

void EndScene::captureTexels(int i, int& wide, int& high) const
{
    wide = 640;
    high = 480;
    // Index 8, the ending picture, and a missing capture keep 640 x 480.
    if (i >= 0 && i < 8 && captures[i]) {
        wide = captures[i]->width;
        high = captures[i]->height;
    }
}

// Texture unit 0 holds the offset map and unit 1 the picture it shifts. The caller sets the map's
// damping and phase, the blending and the colour beforehand; unit 0 is the active one on return.
void EndScene::drawDistortedQuad(GLenum target, GLuint texture, int texelsWide, int texelsHigh)
{
    OffsetMap* map = simpleDsdt->offsetMap;
    glActiveTextureARB(GL_TEXTURE0);
    if (map) {
        glEnable(map->texture.target);
        map->texture.bind();
    }
    glActiveTextureARB(GL_TEXTURE1);
    glEnable(target);
    glBindTexture(target, texture);
    // The program first: enabling the texture shaders then picks the form
    // of it made for the current fog.
    simpleDsdt->program.draw();
    glEnable(GL_TEXTURE_SHADER_NV);
    // The shift is in texels: as many per design pixel as the texture has.
    const float w = static_cast<float>(texelsWide), h = static_cast<float>(texelsHigh);
    // Keeps the distortion equally strong at any picture size: a copy 1280 texels wide gives scale
    // 2, so the shift covers twice the texels.
    const float scale = w / 640;
    const float matrix[4] = {kDsdtPixelsPerMapUnit * scale, 0, 0, kDsdtPixelsPerMapUnit * scale};
    // Must be set while unit 1 is active, as the matrix belongs to the unit whose lookup is
    // shifted.
    glTexEnvfv(GL_TEXTURE_SHADER_NV, GL_OFFSET_TEXTURE_MATRIX_NV, matrix);

    glBegin(GL_QUADS);
    // The map takes coordinates from 0 to 1, the rectangle texture takes texels, hence w and h on
    // unit 1 only.
    glMultiTexCoord2fARB(GL_TEXTURE0, 0, 0);
    glMultiTexCoord2fARB(GL_TEXTURE1, 0, 0);
    glVertex2f(-1, -1);
    glMultiTexCoord2fARB(GL_TEXTURE0, 1, 0);
    glMultiTexCoord2fARB(GL_TEXTURE1, w, 0);
    glVertex2f(1, -1);
    glMultiTexCoord2fARB(GL_TEXTURE0, 1, 1);
    glMultiTexCoord2fARB(GL_TEXTURE1, w, h);
    glVertex2f(1, 1);
    glMultiTexCoord2fARB(GL_TEXTURE0, 0, 1);
    glMultiTexCoord2fARB(GL_TEXTURE1, 0, h);
    glVertex2f(-1, 1);
    glEnd();

    glActiveTextureARB(GL_TEXTURE1);
    glDisable(target);
    glActiveTextureARB(GL_TEXTURE0);
    if (map)
        glDisable(map->texture.target);
    glDisable(GL_TEXTURE_SHADER_NV);
}

void EndScene::drawScreen(const char* name, CopyScreenTexture* texture)
{
    EndScreenState& s = endScreens();
    glPushMatrix();
    // Squeezes the square to 4:3, the shape of the pictures shown on it.
    glScalef(1, 0.75f, 1);

    const int capture = captureIndex(name);
    if (capture >= 0) {
        glColor4f(1, 1, 1, 1);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        messDsdt->damping = (capture == 8 && s.endingCapture) ? 1.0f : 0.9f;
        messDsdt->jitter = 1.0f;
        // The phase moves by a fixed step per drawn capture, not by time; distorted views keep a
        // separate, faster phase.
        s.capturePhase += 0.03f;
        messDsdt->update(s.capturePhase);
        int wide = 0, high = 0;
        captureTexels(capture, wide, high);
        drawDistortedQuad(GL_TEXTURE_RECTANGLE_NV, captureTextures[capture], wide, high);
    } else if (s.distortViews) {
        messDsdt->damping = 0.5f;
        messDsdt->jitter = 1.0f;
        s.viewPhase += 0.4f;
        messDsdt->update(s.viewPhase);
        glColor4f(1, 1, 1, 1);
        drawDistortedQuad(texture->target, texture->name, texture->width, texture->height);
    } else {
        texture->enable();
        texture->bind();
        glColor4f(1, 1, 1, 1);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex3f(-1, -1, 0);
        const float w = static_cast<float>(texture->width), h = static_cast<float>(texture->height);
        glTexCoord2f(w, 0);
        glVertex3f(1, -1, 0);
        glTexCoord2f(w, h);
        glVertex3f(1, 1, 0);
        glTexCoord2f(0, h);
        glVertex3f(-1, 1, 0);
        glEnd();
        texture->disable();
    }

    glColor4f(0, 1, 0, 0.5f);
    render::setLineWidth(2);
    screenFrame();
    glPopMatrix();
}

void EndScene::warmUp()
{
    // The calls the frames make, with the state they set. The logos are
    // drawn as they stand (animating them draws random numbers) and the
    // distorted quads with the offset maps as they are (stepping a map
    // draws them too); the screens' state is put back.
    EndScreenState& s = endScreens();
    // A copy by value, so the forced settings below never reach the first real frame.
    const EndScreenState savedScreens = s;
    // The light is shared with the credits, which set all but its intensity.
    ShadowLight* light = tentacles->light;
    struct LightSettings {
        float position[3], target[3], intensity, near, far, fov, view[16], projection[16], units, factor;
    } savedLight{};
    if (light) {
        std::copy(light->position, light->position + 3, savedLight.position);
        std::copy(light->target, light->target + 3, savedLight.target);
        std::copy(light->view, light->view + 16, savedLight.view);
        std::copy(light->projection, light->projection + 16, savedLight.projection);
        savedLight.intensity = light->intensity;
        savedLight.near = light->near;
        savedLight.far = light->far;
        savedLight.fov = light->fov;
        savedLight.units = light->offsetUnits;
        savedLight.factor = light->offsetFactor;
    }

    // The first movement: the shadow map, the lit creature, the logos, the
    // flash's distortion.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45, 1.3333333333333333, 0.1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(5, -5, 5, 0, -0.5, 0, 0, 1, 0);
    tentacles->lightAndShadow(0, 0);
    tentacles->render(0);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4f(1, 1, 1, 0.125f);
    TextModel* logos[2] = {bzedLogo.get(), qx7Logo.get()};
    for (TextModel* logo : logos)
        for (float width : {4.0f, 2.0f})
            if (logo) {
                render::setLineWidth(width);
                logo->render(0);
            }
    glColor4f(1, 1, 1, 1);
    simpleDsdt->renderWithCurrentMap();

    // The second movement: views of the lines bent on the card, then a
    // plain screen, a distorted one, a distorted capture, the black frame.
    tentacles->prepareLines(0);
    // One view with a model camera and one with a computed camera.
    for (const char* view : {"Camera0", "inside"})
        renderView(view, 1, screenCopy);
    // The worker's context needs its own first drawing, so the views are repeated there, then once
    // more with their passes split between the workers. The join comes first because the same
    // worker and the same copy are used again.
    if (viewWorker) {
        viewWorker->run([this] {
            for (const char* view : {"Camera0", "inside"})
                renderView(view, 1, screenCopy);
        });
        viewWorker->join();
        for (const char* view : {"Camera0", "inside"})
            renderView(view, 1, screenCopy, viewWorker.get(), lineWorker.get());
    }
    glClear(GL_COLOR_BUFFER_BIT);
    stage2->applyCamera("Camera01", 640, 480);
    placeScreen();
    // Forces the plain branch of drawScreen; the distorted quads are then drawn directly, since
    // drawScreen would step the offset map.
    s.distortViews = false;
    drawScreen("inside", screenCopy);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4f(1, 1, 1, 1);
    drawDistortedQuad(screenCopy->target, screenCopy->name, screenCopy->width, screenCopy->height);
    int wide = 0, high = 0;
    captureTexels(0, wide, high);
    drawDistortedQuad(GL_TEXTURE_RECTANGLE_NV, captureTextures[0], wide, high);
    glDisable(GL_BLEND);
    glColor4f(0, 0, 0, 1);
    render::setLineWidth(4);
    screenFrame();

    s = savedScreens;
    if (light) {
        std::copy(savedLight.position, savedLight.position + 3, light->position);
        std::copy(savedLight.target, savedLight.target + 3, light->target);
        std::copy(savedLight.view, savedLight.view + 16, light->view);
        std::copy(savedLight.projection, savedLight.projection + 16, light->projection);
        light->intensity = savedLight.intensity;
        light->near = savedLight.near;
        light->far = savedLight.far;
        light->fov = savedLight.fov;
        light->offsetUnits = savedLight.units;
        light->offsetFactor = savedLight.factor;
    }
}
