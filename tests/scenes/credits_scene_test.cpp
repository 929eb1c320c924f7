// credits_scene_test.cpp -- the credits scene: its draws from the random
// sequence and the terrain hand-over, the name tiles, the pillars' bounce,
// the reset pattern, the corner image's window, the melt that lands on the
// terrain, the lower quality, and what the scene puts on the screen.
//
// Relies on the show's own archive in the build folder ("names.jpg",
// "tamocredits.png", the rhythm animations) and a real GL context.
#include "model/Random.h"
#include "render/ShadowLight.h"
#include "scenes/BugsScene.h"
#include "registry/DemoResources.h"
#include "scenes/CreditsScene.h"
#include "scenes/FractalTerrain.h"
#include "scenes/NamesEffect.h"
#include "scenes/SceneFactory.h"
#include "support/FrameRun.h"
#include "support/GlContext.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

float secondsAt(double beats)
{
    return float(beats * 60.0 / 130.0);
}

class CreditsSceneTest : public testsupport::GlTest {
protected:
    // The two scenes as loading builds them: credits, then bugs (whose
    // terrain the credits scene receives), from the program's sequence.
    static void SetUpTestSuite()
    {
        GlTest::SetUpTestSuite();
        resources = new DemoResources();
        resources->good = 1;
        before = new RandomSequence(programRandom());
        credits = createCreditsScene(resources);
        afterCredits = new RandomSequence(programRandom());
        bugs = createBugsScene(resources);
        linkCreditsToBugs(credits, bugs);
    }
    static void TearDownTestSuite()
    {
        delete bugs;
        delete credits;
        delete afterCredits;
        delete before;
        delete resources;
    }
    static CreditsScene& scene() { return *static_cast<CreditsScene*>(credits); }
    static NamesEffect& names() { return *scene().names; }

    static DemoResources* resources;
    static RandomSequence *before, *afterCredits;
    static Scene *credits, *bugs;
};
DemoResources* CreditsSceneTest::resources = nullptr;
RandomSequence* CreditsSceneTest::before = nullptr;
RandomSequence* CreditsSceneTest::afterCredits = nullptr;
Scene* CreditsSceneTest::credits = nullptr;
Scene* CreditsSceneTest::bugs = nullptr;

TEST_F(CreditsSceneTest, PillarsDrawTwiceEachAndTheBugsTerrainComesNext)
{
    // Two draws per pillar, row after row: height, then direction.
    RandomSequence expected = *before;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) {
            const NameBlock& b = names().block(r, c);
            ASSERT_EQ(b.rowLabel, r - 8);
            ASSERT_EQ(b.columnLabel, c - 8);
            ASSERT_FLOAT_EQ(b.height, float(expected.next() % 10000) * 50 / 10000) << r << "," << c;
            ASSERT_EQ(b.velocity, expected.next() % 2 == 0 ? 16.0f : -24.0f) << r << "," << c;
        }
    // The terrain is built next, so it starts where the pillars left off.
    RandomSequence probe = expected;
    EXPECT_EQ(probe.next(), RandomSequence(*afterCredits).next());
    ASSERT_NE(names().terrain, nullptr);
    EXPECT_EQ(names().terrain->points.size(), 65u * 129u);
    EXPECT_EQ(names().lighting, 1);
    EXPECT_NEAR(scene().duration, secondsAt(64), 1e-4);
    EXPECT_EQ(scene().grabTexture, resources->get("Capture5"));
    EXPECT_EQ(scene().grabTime, 10.0f);
}

TEST_F(CreditsSceneTest, OnlyTheMiddleBlockCarriesTilesAndTheResetRegroupsIt)
{
    int tiles = 0;
    for (const auto& b : names().blocks) {
        const bool inside = b->rowLabel >= -1 && b->rowLabel <= 2 && b->columnLabel >= -4 &&
                            b->columnLabel <= 4;
        EXPECT_EQ(b->carriesTile(), inside) << b->rowLabel << "," << b->columnLabel;
        tiles += b->carriesTile();
    }
    EXPECT_EQ(tiles, 36);

    NamesEffect field(resources);
    field.resetPattern();
    const float up = 16, down = -24;
    const struct {
        int row, column;
        float velocity;
    } cases[] = {
        {-2, 0, down}, {3, 0, down},  {0, -5, down}, {1, 4, down},  {1, -4, up},  {1, 3, up},
        {-1, -4, up},  {-1, 2, up},   {-1, 3, down}, {0, 0, up},    {0, 1, down}, {2, -4, up},
        {2, 0, up},    {2, 1, down},  {2, 3, down},  {-8, -8, down}, {7, 7, down},
    };
    for (const auto& c : cases) {
        const NameBlock& b = field.block(c.row + 8, c.column + 8);
        EXPECT_EQ(b.velocity, c.velocity) << c.row << "," << c.column;
    }
    for (const auto& b : field.blocks)
        ASSERT_EQ(b->height, 25);
}

TEST_F(CreditsSceneTest, PillarsBounceBetweenFloorAndTopWhicheverWayTimeRuns)
{
    NameBlock b(nullptr, 0, 0);
    const struct {
        float height, velocity, dt;
        float heightAfter, velocityAfter;
    } cases[] = {
        {10, 16, 0.5f, 18, 16},    // climbing
        {10, -24, 0.5f, 0, 16},    // lands and turns up
        {45, 16, 0.5f, 50, -24},   // reaches the top and turns down
        {30, -24, -0.5f, 42, -24}, // time backwards: a falling pillar climbs
        {45, -24, -0.5f, 50, 16},  // ... and turns at the top
        {5, 16, -0.5f, 0, -24},    // ... and at the floor
        {20, 16, 0, 20, 16},       // no time, no motion
    };
    for (const auto& c : cases) {
        b.height = c.height;
        b.velocity = c.velocity;
        b.step(c.dt);
        EXPECT_FLOAT_EQ(b.height, c.heightAfter) << c.height << " " << c.dt;
        EXPECT_EQ(b.velocity, c.velocityAfter) << c.height << " " << c.dt;
    }

    // Names time that mostly runs back, as the decaying pulse makes it, and
    // now and then forward keeps every pillar within the range.
    RandomSequence sequence;
    for (int n = 0; n < 4000; ++n) {
        b.step(sequence.inRange(-1, 0.4f));
        ASSERT_GE(b.height, 0);
        ASSERT_LE(b.height, 50);
    }
}

TEST_F(CreditsSceneTest, CornerImageOnlyStrictlyBetweenBeats2And20)
{
    const struct {
        double beats;
        float alpha;
    } cases[] = {{0, 0}, {2, 0}, {2.5, 0.2614f}, {4, 1}, {11, 1}, {18, 1}, {19.5, 0.2614f}, {20, 0}, {40, 0}};
    for (const auto& c : cases)
        EXPECT_NEAR(creditsImageAlpha(c.beats), c.alpha, 1e-3) << c.beats;
}

// The corner image lands upright in the lower left, added as light.
TEST_F(CreditsSceneTest, CornerImageSitsInTheLowerLeftCorner)
{
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    scene().drawCreditsImage(1);
    const auto full = testsupport::readPicture();
    glClear(GL_COLOR_BUFFER_BIT);
    scene().drawCreditsImage(0.5f);
    const auto half = testsupport::readPicture();

    int outside = 0, bright = 0, brightTop = 0, halved = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const int g = full[(y * 640 + x) * 4 + 1], h = half[(y * 640 + x) * 4 + 1];
            if (x >= 400 || y < 320) {
                outside += g > 0;
                continue;
            }
            bright += g > 200;
            brightTop += g > 200 && y < 320 + 90; // the show's name is the upper part
            halved += g > 200 && std::abs(h - g / 2) <= 2;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(bright, 3000);
    EXPECT_GT(brightTop, bright * 3 / 4);
    EXPECT_EQ(halved, bright);
}

// The ending's grid: on the pillar tops at its start, with the border row
// and column of the field on pillar 0, and exactly on the terrain's points
// at its end, seen from the low view.
TEST_F(CreditsSceneTest, TheMeltStartsOnThePillarsAndEndsOnTheTerrain)
{
    NamesEffect field(resources);
    field.terrain = names().terrain;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            field.block(r, c).height = float(r * 16 + c) + 1;

    field.meltInto(0);
    for (int g = 0; g < 128; ++g)
        for (int j = 0; j < 64; ++j) {
            const int l = g - 56, m = j - 24;
            const bool inside = l > 0 && l < 16 && m > 0 && m < 16;
            const Vec3& p = field.grid[g * 64 + j];
            ASSERT_EQ(p.y, inside ? float(l * 16 + m) + 1 : 1.0f) << g << "," << j;
            ASSERT_EQ(p.x, float(j - 32) * 10) << g << "," << j;
            ASSERT_EQ(p.z, float(g - 64) * 10) << g << "," << j;
        }
    EXPECT_EQ(field.fade, 1);

    field.meltInto(1);
    const FractalTerrain& terrain = *names().terrain;
    for (int g = 0; g < 128; ++g)
        for (int j = 0; j < 64; ++j) {
            const Vec3& p = field.grid[g * 64 + j];
            const Vec3& q = terrain.point(j, g);
            ASSERT_TRUE(p.x == q.x && p.y == q.y && p.z == q.z) << g << "," << j;
        }
    for (const auto& b : field.blocks)
        ASSERT_EQ(b->height, 0);
    EXPECT_EQ(NameBlock::blockWidth, 10); // narrowed only while the grid is built
    EXPECT_EQ(NameBlock::blockDepth, 10);
}

// Where a model-view matrix (column-major, world to eye) puts the eye, and
// its viewing direction and up direction, in world coordinates.
struct View {
    float eye[3], forward[3], up[3];
};
View viewOf(const float* m)
{
    View v{};
    for (int k = 0; k < 3; ++k) {
        // Rows of the rotation are the eye's axes; eye = -R^T translation.
        v.eye[k] = -(m[k * 4 + 0] * m[12] + m[k * 4 + 1] * m[13] + m[k * 4 + 2] * m[14]);
        v.forward[k] = -m[k * 4 + 2];
        v.up[k] = m[k * 4 + 1];
    }
    return v;
}
float distance3(const float* a, const float* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}
float degreesBetween(const float* a, const float* b)
{
    const float d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    return std::acos(std::max(-1.0f, std::min(1.0f, d))) * 57.29578f;
}

TEST_F(CreditsSceneTest, TheBugsSceneOpensInTheViewTheMeltLandsIn)
{
    // The credits' last picture: the grid lying on the terrain, seen from
    // the low view, drawn as the bugs scene draws its terrain.
    credits->render(credits->duration);
    float creditsView[16], creditsProjection[16], width = 0;
    glGetFloatv(GL_MODELVIEW_MATRIX, creditsView);
    glGetFloatv(GL_PROJECTION_MATRIX, creditsProjection);
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 1) << "the grid's last lines are as wide as the terrain's";

    // The bugs scene's first frame, its camera state as the show starts it;
    // both draw the same terrain points, so the matrices compare directly.
    bugCamera() = BugCamera{};
    bugs->render(0);
    float bugsView[16], bugsProjection[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, bugsView);
    glGetFloatv(GL_PROJECTION_MATRIX, bugsProjection);
    const View a = viewOf(creditsView), b = viewOf(bugsView);
    EXPECT_LT(distance3(a.eye, b.eye), 0.25f)
        << "credits' eye " << a.eye[0] << "," << a.eye[1] << "," << a.eye[2] << ", bugs' eye " << b.eye[0]
        << "," << b.eye[1] << "," << b.eye[2];
    EXPECT_LT(degreesBetween(a.forward, b.forward), 1.0f);
    EXPECT_LT(degreesBetween(a.up, b.up), 1.0f);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(creditsProjection[k], bugsProjection[k], 1e-3f) << "projection element " << k;

    // From there the camera flies on without a jump up to the first cut
    // (beat 4; from then on the overlay leaves its own matrices): the eye
    // moves by less than 2 units a 1/60 s frame...
    View previous = b;
    const int lastFrame = int(secondsAt(4) * 60);
    for (int frame = 1; frame <= lastFrame; ++frame) {
        bugs->render(float(frame) / 60);
        float m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        const View v = viewOf(m);
        ASSERT_LT(distance3(previous.eye, v.eye), 2.0f) << "at frame " << frame;
        ASSERT_LT(degreesBetween(previous.forward, v.forward), 6.0f) << "at frame " << frame;
        previous = v;
    }
    // ...and the first cut glides between two views that nearly agree.
    auto& scene = *static_cast<BugsScene*>(bugs);
    const float t = secondsAt(4.05);
    bugs->render(t);
    const std::string cut = bugCamera().currentCamera;
    ASSERT_NE(cut, "Camera0");
    const View from = viewOf(scene.cameraMatrix("Camera0", t).m), to = viewOf(scene.cameraMatrix(cut, t).m);
    EXPECT_LT(distance3(from.eye, to.eye), 1.0f) << "the cut to " << cut;
    EXPECT_LT(degreesBetween(from.forward, to.forward), 3.0f) << "the cut to " << cut;
    bugCamera() = BugCamera{};
}

TEST_F(CreditsSceneTest, LowerQualityHasNoLightPassAndBrighterBoxes)
{
    ShadowLight* light = static_cast<ShadowLight*>(resources->get("ShadowLight"));
    light->position[0] = light->position[1] = light->position[2] = -3;

    NamesEffect low(resources);
    low.lighting = 0;
    low.advance(0.5f);
    EXPECT_EQ(light->position[1], -3); // no circling light, no shadow map

    // Seen from straight above, the same field is brighter with no light
    // pass: the boxes are drawn at twice the alpha.
    auto lit = [&](NamesEffect& field) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-90, 90, -67.5, 67.5, -200, 200);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(90, 1, 0, 0);
        glTranslatef(0, -100, 0);
        glDepthFunc(GL_LEQUAL); // as the previous frame leaves it
        for (auto& b : field.blocks)
            b->height = 25;
        field.render(0);
        const auto picture = testsupport::readPicture();
        long sum = 0;
        for (unsigned char v : picture)
            sum += v;
        return sum;
    };
    const long lowSum = lit(low);
    NamesEffect full(resources);
    full.lighting = 0;
    EXPECT_EQ(lit(full), lowSum); // the same picture twice
    full.lighting = 1;
    full.light = nullptr;          // lit pass off, but the fainter boxes
    EXPECT_LT(lit(full), lowSum);
}

// One frame-tool run over the scene: the pillars lit at beats 4, 16, 30, 40
// and 60, the corner image's letters at beat 4, and at beat 63 the
// near-white lattice of the melt over a dark picture.
TEST(CreditsSceneFrames, EveryPhaseDrawsWhatItShould)
{
    const double beats[] = {4, 16, 30, 40, 60, 63};
    std::string at;
    char text[32];
    for (double b : beats) {
        std::snprintf(text, sizeof text, "%s%.3f", at.empty() ? "" : ",", secondsAt(160 + b));
        at += text;
    }
    const std::string folder = testsupport::freshFolder("credits");
    const auto run = testsupport::runFrameTool("--scene 5 --step 0.25 --at " + at + " --out " + folder);
    ASSERT_EQ(run.status, 0) << run.output;

    // At beat 4 the letters of the show's name are bright in the corner.
    {
        std::snprintf(text, sizeof text, "/%.3f.png", secondsAt(160 + 4));
        const auto picture = testsupport::readPngFile(folder + text);
        ASSERT_EQ(picture.width, 640);
        int letters = 0;
        for (int y = 340; y < 400; ++y)
            for (int x = 20; x < 380; ++x) {
                const unsigned char* p = &picture.rgba[(y * 640 + x) * 4];
                letters += p[0] > 180 && p[1] > 220 && p[2] > 180;
            }
        EXPECT_GT(letters, 2500);
    }

    for (double b : beats) {
        std::snprintf(text, sizeof text, "/%.3f.png", secondsAt(160 + b));
        const auto picture = testsupport::readPngFile(folder + text);
        ASSERT_EQ(picture.width, 640) << b;
        int lit = 0, white = 0;
        for (size_t i = 0; i < picture.rgba.size(); i += 4) {
            const unsigned char* p = &picture.rgba[i];
            lit += p[1] > 24;
            white += p[0] > 100 && p[2] > 100 && p[1] > 100;
        }
        if (b < 62) {
            EXPECT_GT(lit, 640 * 480 / 3) << "beat " << b;
        } else {
            // A lattice of pale lines, by now as thin as the terrain's that
            // follows: lit, but most of the picture dark.
            EXPECT_GT(white, 2500) << "beat " << b;
            EXPECT_LT(lit, 640 * 480 / 2) << "beat " << b;
        }
    }
}

} // namespace

namespace {

// Red along the middle of every plain pillar top (no name tile) of a field
// standing level, seen through the current matrices. Only the lit pass adds
// red in quantity, so a top the spot reaches is bright; each entry is the red
// of consecutive distinct pixels from the top's far edge to its near edge.
std::vector<std::vector<int>> redAlongPlainTops(NamesEffect& field,
                                                const std::vector<unsigned char>& picture)
{
    GLdouble model[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const float X = 0.4761905f * NameBlock::blockWidth, Z = 0.4761905f * NameBlock::blockDepth;
    std::vector<std::vector<int>> tops;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) {
            const NameBlock& b = field.block(r, c);
            if (b.carriesTile())
                continue;
            const double x0 = (c - 7) * NameBlock::blockWidth, z0 = (r - 8) * NameBlock::blockDepth;
            std::vector<int> reds;
            int lastX = -1, lastY = -1;
            for (int k = 0; k <= 200; ++k) {
                const double z = z0 - 0.8 * Z + 1.6 * Z * k / 200.0;
                GLdouble wx, wy, wz;
                gluProject(x0 + 0.1 * X, b.height, z, model, projection, viewport, &wx, &wy, &wz);
                const int px = int(wx), py = 479 - int(wy);
                if (px < 2 || px > 637 || py < 2 || py > 477 || wz <= 0 || wz >= 1)
                    break;
                if (px == lastX && py == lastY)
                    continue;
                lastX = px;
                lastY = py;
                reds.push_back(picture[(py * 640 + px) * 4]);
            }
            if (reds.size() >= 8)
                tops.push_back(reds);
        }
    return tops;
}

// How often the red jumps by more than 20 levels between neighbours.
int jumps(const std::vector<int>& reds)
{
    int n = 0;
    for (size_t i = 1; i < reds.size(); ++i)
        n += std::abs(reds[i] - reds[i - 1]) > 20;
    return n;
}

} // namespace

// A level field under the circling spot, seen from the scene's high and low
// cameras: every plain top the light reaches is one smooth patch. Its red may
// ramp with the spot's fall-off and cross the spot's rim once, but it never
// flips between lit and dark from one line of pixels to the next, as the
// hatching of a lit pass that only partly matches the boxes' depths would.
TEST_F(CreditsSceneTest, LitTopsOfALevelFieldAreFreeOfStripes)
{
    NamesEffect field(resources);
    field.lighting = 1;
    const struct {
        float eye[3];
    } cameras[] = {{{20, 100, 0}}, {{15, 67.5f, 15}}, {{-25, 100, 55}}, {{0, 75, 60}}};
    int litTops = 0, stripedTops = 0;
    float f = 0;
    for (const auto& camera : cameras)
        for (int step = 0; step < 4; ++step) {
            for (auto& b : field.blocks) {
                b->height = 25;
                b->velocity = 0;
            }
            f += 0.4f;
            field.advance(f); // the light moves on; the shadow map is drawn
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            gluPerspective(45, 640.0 / 480.0, 0.1, 300);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            gluLookAt(camera.eye[0], camera.eye[1], camera.eye[2], 0, 5, 0, 0, 1, 0);
            glDepthFunc(GL_LEQUAL);
            field.render(0);
            const auto picture = testsupport::readPicture();
            for (const auto& reds : redAlongPlainTops(field, picture)) {
                if (*std::max_element(reds.begin(), reds.end()) < 80)
                    continue;
                ++litTops;
                stripedTops += jumps(reds) > 3;
            }
        }
    glDisable(GL_FOG);
    EXPECT_GT(litTops, 40);
    EXPECT_EQ(stripedTops, 0) << "of " << litTops << " lit tops";
}

// The lit pass leaves out the faces outside the spot; with them drawn the
// picture is the same to the bit, for a field under the spot's rim.
TEST_F(CreditsSceneTest, FacesOutsideTheSpotChangeNothing)
{
    NamesEffect field(resources);
    field.lighting = 1;
    RandomSequence heights;
    for (auto& b : field.blocks) {
        b->height = heights.inRange(0, 50);
        b->velocity = 0;
    }
    auto picture = [&](bool skip) {
        field.skipOutsideSpot = skip;
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45, 640.0 / 480.0, 0.1, 300);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(-30, 110, 70, 0, 5, 0, 0, 1, 0);
        glDepthFunc(GL_LEQUAL);
        field.render(0);
        return testsupport::readPicture();
    };
    for (float angle : {0.3f, 0.9f, 1.5f}) {
        field.advance(angle); // the light moves on by the step; the map is drawn
        const auto skipped = picture(true);
        const auto drawn = picture(false);
        // Colour only: the destination alpha, which nothing shows, does grow.
        // ... which also shows that faces were left out.
        int lit = 0, differing = 0, skippedAlpha = 0;
        for (size_t i = 0; i < drawn.size(); i += 4) {
            lit += drawn[i] > 100;
            for (int c = 0; c < 3; ++c)
                differing += drawn[i + c] != skipped[i + c];
            skippedAlpha += drawn[i + 3] != skipped[i + 3];
        }
        EXPECT_GT(lit, 640 * 480 / 20) << angle;
        EXPECT_GT(skippedAlpha, 640 * 480 / 50) << angle;
        EXPECT_EQ(differing, 0) << angle;
    }
    glDisable(GL_FOG);
}

