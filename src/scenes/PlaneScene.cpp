// PlaneScene.cpp -- valley generation and morph, streaks, scroller, camera views.
#include "scenes/PlaneScene.h"

#include "model/MathHelpers.h"
#include "model/Model3ds.h"
#include "model/Random.h"
#include "render/CopyScreenTexture.h"
#include "registry/DemoResources.h"
#include "scenes/SceneFactory.h"
#include "swf/swfScript.h"
#include "render/PictureScale.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kSide = PlaneScene::kSide;
const char* const kCameraNames[4] = {"Camera01", "Camera02", "Camera03", "Camera04"};

// Times this scene has found the shared "white" flag raised and lowered it
// again: once per run, whatever scene instance it was (never reset).
int whiteSwallowed = 0;

} // namespace

void generateValley(Vec3* terrain)
{
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c)
            terrain[c + kSide * r] = vecSet(float(5 * (c - 32)), float(5 * (r - 32)), -1.0f);
    for (int r : {0, 32, 64})
        for (int c : {0, 32, 64})
            terrain[c + kSide * r].z = c == 32 ? 0.0f : 15.0f;

    // A height of exactly -1 marks a point not yet set; column 32 is never
    // refined and stays the valley's flat floor.
    for (int a = 32; a >= 1; a /= 2) {
        for (int r = 0; r < kSide; r += a) {
            for (int c = 0; c < kSide; c += a) {
                Vec3& p = terrain[c + kSide * r];
                if (p.z != -1.0f || c == 32)
                    continue;
                float sum = 0;
                int count = 0;
                for (int dr = -a; dr <= a; dr += a) {
                    for (int dc = -a; dc <= a; dc += a) {
                        const int rr = r + dr, cc = c + dc;
                        if (rr < 0 || rr >= kSide || cc < 0 || cc >= kSide)
                            continue;
                        if (rr % (2 * a) != 0 || cc % (2 * a) != 0)
                            continue;
                        sum += terrain[cc + kSide * rr].z;
                        ++count;
                    }
                }
                const float average = count ? sum / float(count) : 0.0f;
                p.z = average + randomInRange(float(-2 * a), float(2 * a));
            }
        }
    }
}

PlaneScene::PlaneScene(DemoResources* resources) : Scene(resources)
{
    duration = float(secondsForBeats(32));
    cols = rows = 64;

    for (auto& terrain : terrains) {
        terrain.reset(new Vec3[kPoints]);
        generateValley(terrain.get());
    }
    mesh.reset(new Vec3[kPoints]);
    for (int p = 0; p < kPoints; ++p)
        mesh[p] = vecSet(terrains[0][p].x, terrains[0][p].y, 0);

    planeModel = std::make_unique<Model3ds>("plane.3ds", resources);
    planeModel->farPlane = 400;
    planeModel->nearPlane = 5;

    planeAnim.reset(resources->loadSwf("plane.swf"));
    if (planeAnim)
        for (int n = 1; n <= 4; ++n)
            planeAnim->watchColor(n, cameraWeight[n - 1]);

    // Each streak runs along the valley, from y = -320 + w to 256 + w,
    // 0..20 units above the floor and within 10 of its centre line.
    for (int j = 0; j < 100; ++j) {
        const float w = randomInRange(-320, 320);
        const float d = randomInRange(-5, 5);
        const float h = randomInRange(-5, 5);
        for (int k = 0; k < 10; ++k) {
            const float x = randomInRange(-5, 5) + d;
            const float y = mapRange(float(k), 0, 10, -320, 320) + w;
            const float z = randomInRange(-5, 5) + h + 10;
            streaks[j].addPoint(x, y, z);
        }
        std::printf("completed spline %d\n", j);
    }
    // A second set of curves that no frame shows: their draws keep the
    // random sequence of every scene built after this one.
    for (int j = 0; j < 100; ++j) {
        randomInRange(0, 3.14159f);
        randomInRange(0, 6.28318f);
        for (int k = 0; k < 10; ++k) {
            randomInRange(0.25f, 0.5f);
            randomInRange(-0.25f, 0.25f);
        }
        std::printf("completed spline %d\n", j);
    }

    scroller.bind();
    resources->loadJpegTextureCompressed("scroller.jpg");
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    readScrollerTexels();

    grabTexture = static_cast<CopyScreenTexture*>(resources->get("Capture1"));
    grabTime = 10.0f;

    rowStrips.reset(new std::uint32_t[kPoints]);
    colStrips.reset(new std::uint32_t[kPoints]);
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c)
            rowStrips[r * kSide + c] = std::uint32_t(r * kSide + c);
    for (int c = 0; c < kSide; ++c)
        for (int r = 0; r < kSide; ++r)
            colStrips[c * kSide + r] = std::uint32_t(c + kSide * r);
    for (int k = 0; k < kSide; ++k) {
        stripCounts[k] = kSide;
        rowStripPointers[k] = rowStrips.get() + k * kSide;
        colStripPointers[k] = colStrips.get() + k * kSide;
    }
    warmUpDriver();
}

void PlaneScene::warmUpDriver()
{
    // The driver prepares its drawing code for each new combination of
    // state on first use, which made the first frames that need it several
    // times longer than the others. Draw one view of each kind here (lit and
    // on white), then clear: the loading screen draws over the picture
    // anyway. The state, the random sequence and the white flag are left as
    // they were.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    const int savedWhite = *white, savedGood = good;
    const float savedLevel = rhythmLevel;
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glEnable(GL_FOG);
    glFogf(GL_FOG_START, 150);
    glFogf(GL_FOG_END, 400);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    morphValley(0.5f, 1);
    planeModel->evaluate(0);
    planeModel->applyCamera(kCameraNames[0], 640, 480);
    good = 1;
    rhythmLevel = 1;
    for (int pass = 0; pass < 2; ++pass) {
        *white = pass;
        drawView(1);
    }
    *white = savedWhite;
    good = savedGood;
    rhythmLevel = savedLevel;
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glFinish();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    for (int p = 0; p < kPoints; ++p)
        mesh[p] = vecSet(terrains[0][p].x, terrains[0][p].y, 0);
}

PlaneScene::~PlaneScene() = default;

void PlaneScene::readScrollerTexels()
{
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    if (width < 1 || height < 1 || width > 4096 || height > 4096)
        return;
    // The texels as the sampler returns them: decoded from DXT1.
    std::unique_ptr<unsigned char[]> rgb(new unsigned char[size_t(width) * height * 3]);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.get());
    glPopClientAttrib();
    const int stride = width + 1;
    litTexelSums.reset(new int[size_t(stride) * (height + 1)]());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* t = &rgb[(size_t(y) * width + x) * 3];
            const int lit = (t[0] | t[1] | t[2]) != 0;
            litTexelSums[(y + 1) * stride + x + 1] = lit + litTexelSums[y * stride + x + 1] +
                                                     litTexelSums[(y + 1) * stride + x] -
                                                     litTexelSums[y * stride + x];
        }
    scrollerWidth = width;
    scrollerHeight = height;
}

bool PlaneScene::scrollerLit(float s0, float s1, float t0, float t1) const
{
    if (!litTexelSums)
        return true;
    // Nearest texels of the corners, one texel wider on every side for the
    // rounding of interpolated coordinates; clamped as the texture clamps.
    auto texel = [](float v, int size, int grow) {
        const float f = std::floor(v * float(size)) + float(grow);
        return !(f > 0) ? 0 : f > float(size - 1) ? size - 1 : int(f);
    };
    const int x0 = texel(std::min(s0, s1), scrollerWidth, -1), x1 = texel(std::max(s0, s1), scrollerWidth, 1);
    const int y0 = texel(std::min(t0, t1), scrollerHeight, -1), y1 = texel(std::max(t0, t1), scrollerHeight, 1);
    const int stride = scrollerWidth + 1;
    const int lit = litTexelSums[(y1 + 1) * stride + x1 + 1] - litTexelSums[y0 * stride + x1 + 1] -
                    litTexelSums[(y1 + 1) * stride + x0] + litTexelSums[y0 * stride + x0];
    return lit != 0;
}

void PlaneScene::morphValley(float x, float s)
{
    s = s * s;
    if (s > 1)
        s = 1;
    // x below 0 (or not a number) would pick a landscape before the first:
    // it is folded back into 0..4.
    float f = std::fmod(x, 4.0f);
    if (f < 0)
        f += 4;
    if (!(f >= 0 && f < 4))
        f = 0;
    const int i = int(std::floor(f));
    const int j = (i + 1) % 4;
    const float u = f - float(i);
    const Vec3* from = terrains[i].get();
    const Vec3* to = terrains[j].get();
    for (int p = 0; p < kPoints; ++p) {
        Vec3 v;
        v.x = from[p].x + u * (to[p].x - from[p].x);
        v.y = from[p].y + u * (to[p].y - from[p].y);
        v.z = from[p].z + u * (to[p].z - from[p].z);
        if (s < 1)
            v.z *= s;
        mesh[p] = v;
    }
}

ScrollerRows scrollerRows(int rows)
{
    return {int(rows * 0.1), int(rows * 0.9)};
}

void PlaneScene::drawStreaks(float a)
{
    // One GL_LINES block per pass over all curves: the passes only add light,
    // so the picture is the same as drawing each curve's passes in turn.
    for (int n = 0; n < 100; ++n)
        for (int k = 0; k < 4; ++k)
            streakPoints[n][k] = streaks[n].pointAt(float(double(a) - 0.2 * k));
    const float shade[3] = {3 * 0.33333334f, 2 * 0.33333334f, 0.33333334f};
    for (float width : {8.0f, 4.0f, 1.0f}) {
        render::setLineWidth(width);
        glBegin(GL_LINES);
        for (const auto& p : streakPoints) {
            for (int k = 0; k < 3; ++k) {
                glColor4f(shade[k], shade[k], shade[k], 0.125f);
                glVertex3f(p[k].x, p[k].y, p[k].z);
                glVertex3f(p[k + 1].x, p[k + 1].y, p[k + 1].z);
            }
        }
        glEnd();
    }
    glColor4f(1, 1, 1, 0);
}

void PlaneScene::drawView(float weight)
{
    const float e = weight < 0 ? 0.0f : weight;
    const bool isWhite = *white != 0;
    if (isWhite)
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4f(0, isWhite ? 0.0f : 1.0f, 0, e * 0.125f);

    // The 65 row strips, then the 65 column strips, as one draw each: the
    // driver takes the mesh once per draw instead of once per strip.
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, mesh.get());
    for (float width : {4.0f, 2.0f}) {
        render::setLineWidth(width);
        glMultiDrawElements(GL_LINE_STRIP, stripCounts, GL_UNSIGNED_INT, rowStripPointers, kSide);
        glMultiDrawElements(GL_LINE_STRIP, stripCounts, GL_UNSIGNED_INT, colStripPointers, kSide);
    }
    glDisableClientState(GL_VERTEX_ARRAY);

    if (!isWhite)
        drawStreaks(rhythmLevel);

    // The polygon mode is GL_LINE: the strips show as textured triangle
    // edges. Row 6 takes the bottom of the picture, half its width at a time.
    glEnable(GL_TEXTURE_2D);
    scroller.bind();
    glColor4f(1, 1, 1, e * 0.5f);
    if (good) {
        const float s0 = rhythmLevel * 0.04f;
        drawScrollerStrips(s0, skipDarkScroller && !isWhite);
    }
    glDisable(GL_TEXTURE_2D);
}

void PlaneScene::drawScrollerStrips(float s0, bool skip)
{
    const ScrollerRows span = scrollerRows(rows);
    // While light is added, a run of quads that reach only black texels
    // adds nothing and is left out; every run starts on an even triangle of
    // the strip, so each drawn triangle keeps its corners' order and its
    // edges are drawn as in the whole strip.
    for (int i = span.first; i < span.end; ++i) {
        const float ta = mapRange(float(i), float(span.first), float(span.end), 1, 0);
        const float tb = mapRange(float(i + 1), float(span.first), float(span.end), 1, 0);
        for (int q = 0; q < kSide - 1;) {
            if (skip && !scrollerLit(mapRange(float(q), 0, 64, s0, s0 + 0.5f),
                                     mapRange(float(q + 1), 0, 64, s0, s0 + 0.5f), ta, tb)) {
                ++q;
                continue;
            }
            int last = q; // the run's quads: q .. last
            while (last + 1 < kSide - 1 &&
                   (!skip || scrollerLit(mapRange(float(last + 1), 0, 64, s0, s0 + 0.5f),
                                         mapRange(float(last + 2), 0, 64, s0, s0 + 0.5f), ta, tb)))
                ++last;
            glBegin(GL_TRIANGLE_STRIP);
            for (int c = q; c <= last + 1; ++c) {
                const float s = mapRange(float(c), 0, 64, s0, s0 + 0.5f);
                glTexCoord2f(s, ta);
                glVertex3fv(&mesh[c + kSide * i].x);
                glTexCoord2f(s, tb);
                glVertex3fv(&mesh[c + kSide * (i + 1)].x);
            }
            glEnd();
            q = last + 1;
        }
    }
}

int PlaneScene::render(float t)
{
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glEnable(GL_FOG);
    glFogf(GL_FOG_START, 150);
    glFogf(GL_FOG_END, 400);
    glFogi(GL_FOG_MODE, GL_LINEAR);

    // The first raise of the run that this scene sees is lowered at once.
    if (whiteSwallowed < 1 && *white != 0) {
        ++whiteSwallowed;
        *white = 0;
    }
    if (*white != 0)
        glClearColor(1, 1, 1, 0);
    else
        glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);

    const long double b = beatsAt(t);
    updateRhythm(t, 3);
    const float r = rhythmLevel;
    rhythmLevel = std::fmod(r * 10, 10.0f);
    const float grow = mapRange(float(b), 0, 2, 0, 1);
    morphValley(r * 6, grow * grow);

    if (planeAnim)
        planeAnim->update(double(b * 4));
    planeModel->evaluate(std::fmod(rhythmLevel * 4, 100.0f));
    for (int n = 0; n < 4; ++n) {
        const float weight = cameraWeight[n][3];
        if (weight == 0)
            continue;
        planeModel->applyCamera(kCameraNames[n], 640, 480);
        drawView(weight);
    }

    grabOnce(t);
    // The lines mode holds for this scene's drawing only: the overlay the
    // Demo multiplies over every frame, and the scenes after this one,
    // draw filled polygons.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    return t >= duration ? 1 : 0;
}

Scene* createPlaneScene(DemoResources* resources)
{
    return new PlaneScene(resources);
}
