// BugsScene.cpp -- construction, the camera cuts and glides, the swarm's
// final points, the overlay, the fade and the grab.
#include "scenes/BugsScene.h"

#include "model/MathHelpers.h"
#include "model/Model3ds.h"
#include "model/Quat.h"
#include "model/Random.h"
#include "platform/glext/NvidiaGl.h"
#include "platform/sdl/Display.h"
#include "platform/sdl/DrawWorker.h"
#include "render/CopyScreenTexture.h"
#include "render/PictureQuad.h"
#include "registry/DemoResources.h"
#include "resources/KeyValueFile.h"
#include "scenes/Bug.h"
#include "scenes/CreditsScene.h"
#include "scenes/FractalTerrain.h"
#include "scenes/SceneFactory.h"
#include "swf/swfScript.h"
#include "scenes/StopRequest.h"
#include "render/PictureScale.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr int kMostBugs = 20000;   // the show draws 450
constexpr int kMostPasses = 64;    // line widths 1..64; the show draws 2
constexpr int kFastestGait = 10000; // gait units a second; the show walks at 52
// Pass w draws every bug's curves w pixels wide, so a frame's drawing grows
// with bugs x (1 + 2 + ... + passes). This many is what a frame can draw at
// an interactive rate on the software rasteriser (about 40 ms for 20,000
// bugs of 2 passes; the show's 450 of 2 are 1,350): beyond it the swarm has
// fewer bugs, each still drawn with every pass asked for.
constexpr long kMostLineWidths = 60000;

// A bug draws at most this many pixels before it settles for a red-free one
// picked in order; a picture with few such pixels still loads in bounded time.
constexpr long kMaxFinalPointDraws = 1L << 20;

bool sameName(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// "under" and "hunder": a view from below the ground, built from matLookAt
// so that, after the scene's turn into the cameras' Z-up frame, it looks up
// from p, which runs along the terrain with time.
Mat4 belowGroundMatrix(const Vec3& p, const Vec3& up)
{
    Mat4 m = matLookAt(Vec3{0, 0, p.z}, p, up);
    matPreRotateX(m, -1.570795f);
    matPostRotateY(m, -1.570795f);
    matPostRotateX(m, -1.570795f);
    return m;
}

// Position of "under" / "hunder" on the terrain at t seconds (y up, z along).
Vec3 belowGroundPosition(const std::string& name, float t, bool* found)
{
    *found = true;
    if (sameName(name, "under"))
        return Vec3{0, -10, 3.7142856f * t};
    if (sameName(name, "hunder"))
        return Vec3{5, -5, 3.0588236f * t};
    *found = false;
    return Vec3{0, 0, 0};
}

} // namespace

BugCamera& bugCamera()
{
    static BugCamera camera;
    return camera;
}

void setBugCamera(const std::string& name)
{
    BugCamera& camera = bugCamera();
    if (camera.currentCamera != camera.previousCamera)
        camera.previousCamera = camera.currentCamera;
    camera.currentCamera = name;
    camera.cameraBlend = 1;
}

bool bugFogFor(const std::string& cameraName)
{
    return cameraName != "Camera01" && cameraName != "Camera02";
}

BugsScene::BugsScene(DemoResources* resources) : Scene(resources)
{
    duration = float(secondsForBeats(96));
    model = std::make_unique<Model3ds>("bug.3ds", resources);
    terrain = std::make_unique<FractalTerrain>(resources);
    Bug::terrain = terrain.get();

    animation.reset(resources->loadSwf("bug.swf"));
    if (animation) {
        animation->addCommand("setCamera", [](swfTimeline*, swfWords words) {
            if (words.size() > 1)
                setBugCamera(words[1]);
            return 0;
        });
        animation->loop = false;
    }

    readSettings(resources);

    Bug::resources = resources;
    const int count = std::max(numBugs, 0);
    bugs.reset(new Bug[count]);
    for (int n = 0; n < count; ++n)
        bugs[n].placeLegs();

    chooseFinalPoints(resources);

    grabTexture = static_cast<CopyScreenTexture*>(resources->get("Capture6"));
    grabTime = 10.0f;

    overlay.bind();
    resources->loadPngTexture("tamobugs.png", 0, 640, 480);

    groundWorker = std::make_unique<platform::DrawWorker>();
    swarmWorker = std::make_unique<platform::DrawWorker>();
    if (!groundWorker->start(platform::pictureSize().width, platform::pictureSize().height) ||
        !swarmWorker->start(platform::pictureSize().width, platform::pictureSize().height)) {
        groundWorker.reset();
        swarmWorker.reset();
    }
}

BugsScene::~BugsScene() = default;

void BugsScene::readSettings(DemoResources* resources)
{
    std::unique_ptr<unsigned char[]> text(resources->loadRaw("bug.cfg"));
    const char* settings = reinterpret_cast<const char*>(text.get());
    numBugs = speed = drawCount = -1;
    alpha = -1.0f;
    if (!settings) {
        std::printf("bugs: cannot read the settings \"bug.cfg\", the scene has no swarm\n");
        return;
    }
    // Counts are bounded, whatever the file asks: every bug and every pass
    // is drawn in every frame. A value that is not a number reads as a
    // missing one (-1), not as 0 or NaN; what is said quotes the file.
    bool missing = false, damaged = false;
    struct Count {
        const char* key;
        int* value;
        long most;
        const char* what; // what the count counts, for the message
        const char* use;  // what is done with the bounded value
    };
    const Count counts[] = {
        {"numBugs", &numBugs, kMostBugs, "bugs", "drawing"},
        {"speed", &speed, kFastestGait, "gait units a second (speed)", "walking at"},
        {"drawCount", &drawCount, kMostPasses, "passes a bug (drawCount)", "drawing"},
    };
    for (const Count& c : counts) {
        std::string written;
        switch (KeyValueFile::readInt(settings, c.key, 0, c.most, *c.value, written)) {
        case KeyValueFile::NumberRead::found:
            break;
        case KeyValueFile::NumberRead::missing:
            missing = true;
            break;
        case KeyValueFile::NumberRead::notANumber:
            std::printf("bugs: \"bug.cfg\" gives %s = %s, which is not a whole number; read as missing\n",
                        c.key, written.c_str());
            damaged = true;
            break;
        case KeyValueFile::NumberRead::outOfRange:
            std::printf("bugs: \"bug.cfg\" asks for %s %s, %s %d\n", written.c_str(), c.what, c.use, *c.value);
            break;
        }
    }
    // Each count within its bound can still ask for more than a frame can
    // draw together (20,000 bugs of 64 passes took half a minute a frame).
    if (numBugs > 0 && drawCount > 0) {
        const long perBug = long(drawCount) * (drawCount + 1) / 2;
        if (long(numBugs) * perBug > kMostLineWidths) {
            const int fit = int(std::max(1L, kMostLineWidths / perBug));
            std::printf("bugs: \"bug.cfg\" asks for %d bugs of %d passes, more than a frame can draw; drawing "
                        "%d bugs\n",
                        numBugs, drawCount, fit);
            numBugs = fit;
        }
    }
    std::string written;
    switch (KeyValueFile::readFloat(settings, "alpha", alpha, written)) {
    case KeyValueFile::NumberRead::missing:
        missing = true;
        break;
    case KeyValueFile::NumberRead::notANumber:
        std::printf("bugs: \"bug.cfg\" gives alpha = %s, which is not a finite number; read as missing\n",
                    written.c_str());
        damaged = true;
        break;
    default:
        break;
    }
    // The lookups' own messages do not say which file they are about.
    if (missing)
        std::printf("bugs: \"bug.cfg\" lacks numBugs, speed, drawCount or alpha\n");
    if (missing || damaged)
        resources->noteUnreadable("bug.cfg");
}

void BugsScene::chooseFinalPoints(DemoResources* resources)
{
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    if (resources->loadJpegSize("lasteffect.jpg", &w, &h) == 0 && w > 0 && h > 0) {
        rgb.resize(size_t(w) * size_t(h) * 3);
        if (resources->loadJpegPixels("lasteffect.jpg", rgb.data()) != 0)
            rgb.clear();
    }
    std::printf("seeking last points...\n");

    // The red-free pixels, in order: their count says whether the search can
    // end, and they are the fall-back when a bug's draws run out.
    std::vector<int> redFree;
    for (size_t i = 0; i < rgb.size(); i += 3)
        if (rgb[i] == 0)
            redFree.push_back(int(i / 3));
    if (rgb.empty()) {
        // No picture: the bugs rest anywhere on the picture's field.
        w = 70;
        h = 30;
        std::printf("bugs: no picture for the last points, the swarm spreads over the field\n");
    } else if (redFree.empty()) {
        std::printf("bugs: lasteffect.jpg has no pixel without red, the swarm spreads over it\n");
    }

    const float xMin = terrain->xMin, xMax = terrain->xMax;
    bool ranOut = false;
    for (int n = 0; n < std::max(numBugs, 0); ++n) {
        // A long search (a large swarm on a picture with few red-free
        // pixels) gives way to a stop; the run ends after loading.
        if (stopRequested())
            break;
        int px = 0, py = 0;
        for (long draws = 0;; ++draws) {
            px = nextRandom() % w;
            py = nextRandom() % h;
            if (redFree.empty() || rgb[(size_t(py) * w + px) * 3] == 0)
                break;
            if (draws + 1 >= kMaxFinalPointDraws) {
                const int pixel = redFree[size_t(n) % redFree.size()];
                px = pixel % w;
                py = pixel / w;
                ranOut = true;
                break;
            }
        }
        bugs[n].finalPoint = Vec3{mapRange(float(py), float(h), 0, xMin + 1, xMax - 1), 0,
                                  mapRange(float(px), 0, float(w), 0, 70) + 144};
    }
    if (ranOut)
        std::printf("bugs: some last points taken in order, the random search ran too long\n");
    std::printf("done with bugs\n");
}

Vec3 BugsScene::cameraPosition(const std::string& name, float t)
{
    bool below = false;
    const Vec3 p = belowGroundPosition(name, t, &below);
    // The computed views stand on the terrain (y up); the glide mixes them
    // with the file's cameras, so they are given in the same Z-up frame
    // (x along, y across, z up), where their matrices put them.
    if (below)
        return Vec3{p.z, p.x, p.y};
    if (sameName(name, "Camera03")) {
        model->evaluate(mapRange(t, float(secondsForBeats(56)), float(secondsForBeats(80)), 190, 300));
        const Vec3 position = model->cameraPosition(name.c_str());
        model->evaluate(10 * t);
        return position;
    }
    return model->cameraPosition(name.c_str());
}

Mat4 BugsScene::cameraMatrix(const std::string& name, float t)
{
    bool below = false;
    const Vec3 p = belowGroundPosition(name, t, &below);
    if (below)
        return belowGroundMatrix(p, sameName(name, "under") ? Vec3{0, 0, -1} : Vec3{0, -1, 0});
    if (sameName(name, "Camera03")) {
        model->evaluate(mapRange(t, float(secondsForBeats(56)), float(secondsForBeats(80)), 190, 300));
        const Mat4 m = model->cameraMatrix(name.c_str());
        // Back to this frame's key-frame, so the other camera of a glide is
        // read where it stands now.
        model->evaluate(10 * t);
        return m;
    }
    return model->cameraMatrix(name.c_str());
}

Mat4 BugsScene::viewMatrix(float t, float dt)
{
    BugCamera& camera = bugCamera();
    if (camera.cameraBlend > 0 && camera.previousCamera != camera.currentCamera) {
        const float s = 1 - camera.cameraBlend;
        const Vec3 pp = cameraPosition(camera.previousCamera, t);
        const Vec3 pc = cameraPosition(camera.currentCamera, t);
        Mat4 mp = cameraMatrix(camera.previousCamera, t);
        Mat4 mc = cameraMatrix(camera.currentCamera, t);
        matTranslate(mp, pp.x, pp.y, pp.z);
        matTranslate(mc, pc.x, pc.y, pc.z);
        const Quat qp = matrixToQuat(mp), qc = matrixToQuat(mc);
        const Vec3 p = vecLerp(pp, pc, s);
        Mat4 m = quatToMatrix(quatSlerp(qp, qc, s));
        matTranslate(m, -p.x, -p.y, -p.z);
        camera.cameraBlend -= float(beatsAt(dt));
        return m;
    }
    camera.cameraBlend = 0;
    return cameraMatrix(camera.currentCamera, t);
}

int BugsScene::render(float t)
{
    BugCamera& camera = bugCamera();
    const float dt = t - camera.lastTime;
    camera.lastTime = t;

    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glFogf(GL_FOG_START, 50);
    glFogf(GL_FOG_END, 100);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    if (bugFogFor(camera.currentCamera))
        glEnable(GL_FOG);
    else
        glDisable(GL_FOG);

    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);

    const long double b = beatsAt(t);
    if (animation)
        animation->update(double(b));
    model->evaluate(10 * t);

    Mat4 m = viewMatrix(t, dt);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60, 4.0 / 3.0, 0.1, 300);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    matPreRotateX(m, -1.570795f);
    matPostRotateX(m, 1.570795f);
    matPostRotateY(m, 1.570795f);
    glMultMatrixf(m.m);

    drawGround(t);
    drawSwarm(bugs.get(), std::max(numBugs, 0), t, speed, drawCount, alpha, swarmWorker.get());
    addGround();

    if (b > 4) {
        drawOverlayImage(std::min(0.25f * float(b - 4), 0.75f));
    }

    const long double r = beatsAt(duration) - b;
    if (r < 2) {
        glColor4f(0, 0, 0, float(1 - r / 2));
        drawOverlayQuad(640, 480);
    }

    grabOnce(t);
    return t >= duration ? 1 : 0;
}

void BugsScene::drawGround(float t)
{
    if (!groundWorker) {
        render::setLineWidth(1);
        glColor4f(1, 1, 1, 0.25f);
        terrain->render(t);
        return;
    }
    // The lattice and the swarm are added under the same blending, in any
    // order: the lattice is drawn onto the picture from the worker's
    // context, in this camera and fog, while the swarm is drawn here.
    std::array<GLfloat, 16> projection{}, modelview{};
    glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview.data());
    groundWorker->runOntoPicture([this, t, projection, modelview] {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection.data());
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(modelview.data());
        render::setLineWidth(1);
        glColor4f(1, 1, 1, 0.25f);
        terrain->render(t);
    });
}

void BugsScene::addGround()
{
    if (!groundWorker)
        return;
    groundWorker->join();
}

void BugsScene::drawOverlayImage(float alpha)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 640, 480, 0, 0, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(1, 1, 1, alpha);
    glEnable(GL_TEXTURE_RECTANGLE_NV);
    overlay.bind();
    drawPictureQuad();
    glDisable(GL_TEXTURE_RECTANGLE_NV);
}

void BugsScene::warmUp()
{
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glFogf(GL_FOG_START, 50);
    glFogf(GL_FOG_END, 100);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    for (bool fog : {true, false}) {
        if (fog)
            glEnable(GL_FOG);
        else
            glDisable(GL_FOG);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(60, 4.0 / 3.0, 0.1, 300);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(0, 15, -70, 0, 0, 0, 0, 1, 0);
        render::setLineWidth(1);
        glColor4f(1, 1, 1, 0.25f);
        terrain->render(0);
        warmUpSwarm(bugs.get(), std::max(numBugs, 0), drawCount, alpha);
        drawGround(0);
        warmUpSwarm(bugs.get(), std::max(numBugs, 0), drawCount, alpha, swarmWorker.get());
        addGround();

        drawOverlayImage(0.5f);
        glColor4f(0, 0, 0, 0.5f);
        drawOverlayQuad(640, 480);
    }
}

Scene* createBugsScene(DemoResources* resources)
{
    return new BugsScene(resources);
}

void linkCreditsToBugs(Scene* credits, Scene* bugs)
{
    auto* scene = dynamic_cast<BugsScene*>(bugs);
    setCreditsTerrain(credits, scene ? scene->terrain.get() : nullptr);
}
