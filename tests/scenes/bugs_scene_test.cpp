// bugs_scene_test.cpp -- the bugs' gait, steps and final points, the swarm's
// drawing order, the camera cuts and glides, and the scene's pictures.
//
// Relies on the show's own archive in the build folder ("bug.vpc", "bug.cfg",
// "bug.3ds", "bug.swf", "lastEffect.jpg") and a real GL context.
#include "ImageKit.h"
#include "model/Mat4.h"
#include "model/Model3ds.h"
#include "platform/glext/NvidiaGl.h"
#include "registry/DemoResources.h"
#include "scenes/Bug.h"
#include "shell/StopSignals.h"
#include "scenes/StopRequest.h"
#include "scenes/BugsScene.h"
#include "scenes/FractalTerrain.h"
#include "support/FrameRun.h"
#include "support/GlContext.h"
#include "support/TestArchive.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <csignal>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

float secondsAt(double beats)
{
    return float(beats * 60.0 / 130.0);
}

float distance(const Vec3& a, const Vec3& b)
{
    const Vec3 d = vecSub(a, b);
    return std::sqrt(vecDot(d, d));
}

void expectSame(const Vec3& got, const Vec3& want, const std::string& what, float tolerance = 1e-5f)
{
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

void expectSameLegs(const BugLeg* got, const BugLeg* want, const std::string& what)
{
    for (int k = 0; k < 6; ++k) {
        expectSame(got[k].foot, want[k].foot, what + ", foot " + std::to_string(k));
        expectSame(got[k].knee, want[k].knee, what + ", knee " + std::to_string(k));
    }
}

TEST(BugStep, AlwaysOnePointFiveLongAndHorizontal)
{
    const struct {
        Vec3 toward;
        float jitterX, jitterZ, heading;
        Vec3 want; // NaN x: only the length and level are checked
    } cases[] = {
        {{1, 0, 0}, 0, 0, 0, {1.5f, 0, 0}},
        {{0, 0, -1}, 0, 0, 0, {0, 0, -1.5f}},
        {{0.6f, 0, 0.8f}, 0.5f, -0.5f, 0, {NAN, 0, 0}},
        {{-1, 0, 0}, -0.5f, 0.499f, 2, {NAN, 0, 0}},
        // A target exactly under the bug and jitter that draws 0 twice:
        // the bug carries on the way it faced instead of standing still.
        {{0, 0, 0}, 0, 0, 1.570795f, {0, 0, 1.5f}},
        {{0, 0, 0}, 0, 0, 3.14159f, {-1.5f, 0, 0}},
    };
    for (const auto& c : cases) {
        const Vec3 d = bugStep(c.toward, c.jitterX, c.jitterZ, c.heading);
        const std::string what = "toward " + std::to_string(c.toward.x) + ", " + std::to_string(c.toward.z);
        EXPECT_NEAR(std::sqrt(vecDot(d, d)), 1.5f, 1e-5f) << what;
        EXPECT_EQ(d.y, 0) << what;
        if (!std::isnan(c.want.x))
            expectSame(d, c.want, what);
    }
    const struct {
        Vec3 d;
        float heading;
    } headings[] = {
        {{1.5f, 0, 0}, 0}, {{0, 0, 1.5f}, 1.570795f}, {{-1.5f, 0, 0}, 3.14159f},
        {{0, 0, -1.5f}, 4.712385f}, {{1, 0, -1e-7f}, 6.28318f},
    };
    for (const auto& h : headings)
        EXPECT_NEAR(bugHeading(h.d), h.heading, 1e-4f) << h.d.x << ", " << h.d.z;
}

class SwarmTest : public testsupport::GlTest {
protected:
    static void SetUpTestSuite()
    {
        GlTest::SetUpTestSuite();
        resources = new DemoResources();
        terrain = new FractalTerrain(resources);
        Bug::terrain = terrain;
        Bug::resources = resources;
    }
    static void TearDownTestSuite()
    {
        delete terrain;
        delete resources;
    }

    // A bug with gait phase 0, its legs placed as the scene places them.
    static std::unique_ptr<Bug> placedBug()
    {
        auto bug = std::make_unique<Bug>();
        bug->phase = 0;
        bug->placeLegs();
        return bug;
    }

    static DemoResources* resources;
    static FractalTerrain* terrain;
};
DemoResources* SwarmTest::resources = nullptr;
FractalTerrain* SwarmTest::terrain = nullptr;

TEST_F(SwarmTest, StepsStartEverySixUnitsWithEveryLegWaiting)
{
    auto bug = placedBug();
    EXPECT_EQ(bug->lastStep, -1);
    BugLeg placed[6];
    for (int k = 0; k < 6; ++k)
        placed[k] = bug->legsTo[k];
    const Vec3 start = bug->stepEnd;

    // The first update starts the first step at once, from the placed legs.
    bug->update(0);
    EXPECT_EQ(bug->lastStep, 0);
    expectSameLegs(bug->legsFrom, placed, "first step");
    expectSameLegs(bug->legsNow, placed, "first step");
    expectSame(bug->stepStart, start, "first step");

    for (int n = 1; n <= 60; ++n) {
        bug->update(6.0f * n);
        const std::string what = "step " + std::to_string(n);
        ASSERT_EQ(bug->lastStep, n) << what;
        expectSameLegs(bug->legsNow, bug->legsFrom, what);
        EXPECT_NEAR(distance(bug->stepEnd, bug->stepStart), 1.5f, 1e-4f) << what;
        EXPECT_EQ(bug->stepEnd.y, 0) << what;
        EXPECT_GE(bug->heading, 0) << what;
        EXPECT_LT(bug->heading, 6.2832f) << what;
        // The feet stand on the ground the terrain reports.
        for (const BugLeg& leg : bug->legsTo) {
            EXPECT_EQ(leg.foot.y, terrain->heightAt(leg.foot.x, leg.foot.z)) << what;
            EXPECT_EQ(leg.knee.y, terrain->heightAt(leg.knee.x, leg.knee.z) + 1) << what;
        }
    }
}

TEST_F(SwarmTest, OneStepWhenSeveralPassAndLegsSwingOneAtATime)
{
    auto bug = placedBug();
    bug->update(0);
    const Vec3 before = bug->stepEnd;
    // Five steps' worth of gait in one frame: one step, to the fifth's state.
    bug->update(30 + 2.5f);
    EXPECT_EQ(bug->lastStep, 5);
    expectSame(bug->stepStart, before, "after a jump");
    EXPECT_NEAR(distance(bug->stepEnd, before), 1.5f, 1e-4f);
    for (int i : {0, 1})
        expectSame(bug->legsNow[i].foot, bug->legsTo[i].foot, "landed leg " + std::to_string(i));
    for (int i : {3, 4, 5})
        expectSame(bug->legsNow[i].foot, bug->legsFrom[i].foot, "waiting leg " + std::to_string(i));

    // Leg 2 swings during gait units 2..3 of the step; its foot lifts by
    // f - f^2 on the way, its knee does not.
    const struct {
        float f, lift;
    } swings[] = {{0, 0}, {0.25f, 0.1875f}, {0.5f, 0.25f}, {0.75f, 0.1875f}};
    for (const auto& s : swings) {
        bug->update(30 + 2 + s.f);
        const BugLeg& from = bug->legsFrom[2];
        const BugLeg& to = bug->legsTo[2];
        Vec3 foot = vecLerp(from.foot, to.foot, s.f);
        foot.y += s.lift;
        expectSame(bug->legsNow[2].foot, foot, "swing at " + std::to_string(s.f));
        expectSame(bug->legsNow[2].knee, vecLerp(from.knee, to.knee, s.f), "knee at " + std::to_string(s.f));
    }
    EXPECT_EQ(bug->lastStep, 5);
}

TEST_F(SwarmTest, AFinalPointOnceTargetedIsKeptAndTrodAround)
{
    auto bug = placedBug();
    // The first target lies 10 ahead; the final point 3 beyond it is within
    // reach once that target is reached.
    bug->finalPoint = Vec3{4, 0, bug->stepEnd.z + 13};
    bool targeted = false;
    for (int n = 0; n < 400; ++n) {
        bug->update(6.0f * n);
        const bool now = bug->target.x == bug->finalPoint.x && bug->target.z == bug->finalPoint.z;
        EXPECT_TRUE(now || !targeted) << "step " << n;
        targeted = targeted || now;
        if (n > 100) {
            EXPECT_LT(distance(bug->stepEnd, bug->finalPoint), 2.6f) << "step " << n;
        }
    }
    EXPECT_TRUE(targeted);
}

// A stop asked by a signal ends the passes of a frame: however many the
// settings ask for, the frame gives way (each test runs in its own process).
TEST_F(SwarmTest, DrawSwarmGivesWayToAStop)
{
    std::vector<Bug> bugs(40);
    for (Bug& bug : bugs)
        bug.placeLegs();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60, 4.0 / 3.0, 0.1, 300);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 20, -70, 0, 0, -38, 0, 1, 0);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    auto lit = [] {
        long sum = 0;
        for (unsigned char v : testsupport::readPicture())
            sum += v;
        return sum;
    };
    glClear(GL_COLOR_BUFFER_BIT);
    const long black = lit();
    drawSwarm(bugs.data(), int(bugs.size()), 0.5f, 20, 3, 0.3f);
    ASSERT_GT(lit(), black) << "the swarm draws before the stop";

    installStopSignals();
    std::raise(SIGTERM);
    ASSERT_TRUE(stopRequested());
    glClear(GL_COLOR_BUFFER_BIT);
    const std::uint32_t before = Bug::jitterIndex;
    drawSwarm(bugs.data(), int(bugs.size()), 0.5f, 20, 64, 0.3f);
    EXPECT_EQ(lit(), black);
    EXPECT_EQ(Bug::jitterIndex, before + kJitterPerRender * 40u * 64u) << "the jitter is dealt as if drawn";
}

// drawSwarm draws width by width; the picture must be the one the bug-by-bug
// order gives, with the same jitter on every curve.
TEST_F(SwarmTest, DrawSwarmDrawsWhatBugByBugPassesDraw)
{
    std::vector<Bug> bugs(40);
    for (Bug& bug : bugs)
        bug.placeLegs();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60, 4.0 / 3.0, 0.1, 300);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 20, -70, 0, 0, -38, 0, 1, 0);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);

    Bug::jitterIndex = 7;
    glClear(GL_COLOR_BUFFER_BIT);
    drawSwarm(bugs.data(), int(bugs.size()), 0.5f, 20, 3, 0.3f);
    const auto batched = testsupport::readPicture();
    const std::uint32_t after = Bug::jitterIndex;

    Bug::jitterIndex = 7;
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_VERTEX_PROGRAM_NV);
    glBindProgramNV(GL_VERTEX_PROGRAM_NV, Bug::program);
    glColor4f(0, 1, 0, 0.3f);
    for (Bug& bug : bugs)
        for (int w = 1; w <= 3; ++w) {
            glLineWidth(float(w));
            bug.render(0);
        }
    glDisable(GL_VERTEX_PROGRAM_NV);
    const auto oneByOne = testsupport::readPicture();

    EXPECT_EQ(after, Bug::jitterIndex);
    int lit = 0, differing = 0;
    for (size_t i = 0; i < batched.size(); i += 4) {
        lit += batched[i + 1] > 20;
        differing += batched[i] != oneByOne[i] || batched[i + 1] != oneByOne[i + 1] ||
                     batched[i + 2] != oneByOne[i + 2];
    }
    EXPECT_GT(lit, 1000);
    EXPECT_EQ(differing, 0);
    glLineWidth(1);
}

class BugsSceneTest : public testsupport::GlTest {
protected:
    static void SetUpTestSuite()
    {
        GlTest::SetUpTestSuite();
        resources = new DemoResources();
        scene = new BugsScene(resources);
    }
    static void TearDownTestSuite()
    {
        delete scene;
        delete resources;
    }

    static void expectSameMatrix(const Mat4& got, const Mat4& want, const std::string& what)
    {
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(got.m[k], want.m[k], 2e-3f) << what << ", element " << k;
    }

    static DemoResources* resources;
    static BugsScene* scene;
};
DemoResources* BugsSceneTest::resources = nullptr;
BugsScene* BugsSceneTest::scene = nullptr;

TEST_F(BugsSceneTest, CutsGlideOverOneBeatFromThePreviousCamerasOwnView)
{
    const float t = secondsAt(20), halfBeat = secondsAt(0.5);
    scene->model->evaluate(10 * t);
    setBugCamera("Camera04");
    scene->viewMatrix(t, secondsAt(2)); // the glide from before runs out
    scene->viewMatrix(t, 0);
    EXPECT_EQ(bugCamera().cameraBlend, 0);

    // A cut starts at the old camera's view...
    setBugCamera("under");
    expectSameMatrix(scene->viewMatrix(t, halfBeat), scene->cameraMatrix("Camera04", t), "cut");
    EXPECT_FLOAT_EQ(bugCamera().cameraBlend, 0.5f);
    // ...and a second cut within the beat glides from the first cut's own
    // camera, not from the half-blended view.
    setBugCamera("hunder");
    EXPECT_EQ(bugCamera().previousCamera, "under");
    expectSameMatrix(scene->viewMatrix(t, halfBeat), scene->cameraMatrix("under", t), "second cut");
    const Mat4 middle = scene->viewMatrix(t, halfBeat);
    EXPECT_LE(bugCamera().cameraBlend, 0);
    expectSameMatrix(scene->viewMatrix(t, halfBeat), scene->cameraMatrix("hunder", t), "glide over");
    // Half-way the view is neither end.
    const Mat4 a = scene->cameraMatrix("under", t), b = scene->cameraMatrix("hunder", t);
    float fromA = 0, fromB = 0;
    for (int k = 0; k < 16; ++k) {
        fromA += std::fabs(middle.m[k] - a.m[k]);
        fromB += std::fabs(middle.m[k] - b.m[k]);
    }
    EXPECT_GT(fromA, 0.1f);
    EXPECT_GT(fromB, 0.1f);

    // A cut to the current camera makes both names equal: no glide.
    setBugCamera("hunder");
    EXPECT_EQ(bugCamera().previousCamera, "hunder");
    expectSameMatrix(scene->viewMatrix(t, 0), scene->cameraMatrix("hunder", t), "same camera");
    EXPECT_EQ(bugCamera().cameraBlend, 0);
}

TEST_F(BugsSceneTest, ViewsFromBelowLookUpAndCamerasOfTheFileExist)
{
    // "under" sits 10 below the ground at x = 0 and runs along with time:
    // the ground at its z lies straight ahead, the camera's own place is the
    // view's origin.
    const float t = 12;
    Mat4 m = scene->cameraMatrix("UNDER", t);
    matPreRotateX(m, -1.570795f);
    matPostRotateX(m, 1.570795f);
    matPostRotateY(m, 1.570795f);
    auto eye = [&](Vec3 v) {
        return Vec3{m.m[0] * v.x + m.m[4] * v.y + m.m[8] * v.z + m.m[12],
                    m.m[1] * v.x + m.m[5] * v.y + m.m[9] * v.z + m.m[13],
                    m.m[2] * v.x + m.m[6] * v.y + m.m[10] * v.z + m.m[14]};
    };
    const float z = 3.7142856f * t;
    expectSame(eye({0, -10, z}), {0, 0, 0}, "under's place", 1e-4f);
    expectSame(eye({0, 0, z}), {0, 0, -10}, "the ground above it", 1e-4f);

    // The file's cameras have a rotation; an unknown name gets the all-zero
    // fall-back (nothing visible).
    scene->model->evaluate(10 * t);
    auto rotation = [&](const char* name) {
        const Mat4 r = scene->cameraMatrix(name, t);
        float sum = 0;
        for (int k = 0; k < 11; ++k)
            sum += std::fabs(r.m[k]);
        return sum;
    };
    for (const char* name : {"Camera0", "Camera01", "Camera02", "Camera03", "Camera04", "Camera05", "Camera06"})
        EXPECT_GT(rotation(name), 2.5f) << name;
    EXPECT_EQ(rotation("Camera99"), 0);
}

// Every bug rests on a red-free pixel of the picture, mapped onto the field
// x -15..15 (top row at +15), z 144..214.
TEST_F(BugsSceneTest, FinalPointsLieOnTheRedFreePixelsOfThePicture)
{
    int w = 0, h = 0;
    ASSERT_EQ(resources->loadJpegSize("lastEffect.jpg", &w, &h), 0);
    std::vector<unsigned char> rgb(size_t(w) * h * 3);
    ASSERT_EQ(resources->loadJpegPixels("lastEffect.jpg", rgb.data()), 0);
    ASSERT_GT(scene->numBugs, 100);
    for (int n = 0; n < scene->numBugs; ++n) {
        const Vec3& p = scene->bugs[n].finalPoint;
        ASSERT_GE(p.x, -15.0f);
        ASSERT_LE(p.x, 15.0f);
        ASSERT_GE(p.z, 144.0f);
        ASSERT_LT(p.z, 214.0f);
        EXPECT_EQ(p.y, 0);
        const int px = int(std::lround((p.z - 144) * w / 70));
        const int py = int(std::lround((15 - p.x) * h / 30));
        EXPECT_EQ(rgb[(size_t(py) * w + px) * 3], 0) << "bug " << n << " at " << px << ", " << py;
    }
}

// "bug.cfg"'s speed brings the swarm to its picture before the last bars:
// walked at the frame tool's step, nearly every bug treads by its point.
TEST_F(BugsSceneTest, TheSwarmHasGatheredByBeat86)
{
    BugsScene fresh(resources);
    const float end = secondsAt(86);
    for (float t = 0; t < end; t += 0.02f)
        for (int n = 0; n < fresh.numBugs; ++n)
            fresh.bugs[n].update(t * float(fresh.speed));
    int near = 0;
    for (int n = 0; n < fresh.numBugs; ++n)
        near += distance(fresh.bugs[n].stepEnd, fresh.bugs[n].finalPoint) < 3;
    EXPECT_GT(near, fresh.numBugs * 95 / 100);
}

TEST_F(BugsSceneTest, FadesOutInItsLastTwoBeatsAndGrabsAtTenSeconds)
{
    EXPECT_NEAR(scene->duration, secondsAt(96), 1e-4);
    EXPECT_EQ(scene->grabTexture, resources->get("Capture6"));
    EXPECT_FLOAT_EQ(scene->grabTime, 10);
    setBugCamera("Camera02");
    scene->viewMatrix(secondsAt(93.8), secondsAt(2)); // no glide left
    auto lit = [](double beats) {
        scene->render(secondsAt(beats));
        const auto picture = testsupport::readPicture();
        long sum = 0;
        for (size_t i = 0; i < picture.size(); i += 4)
            sum += picture[i] + picture[i + 1] + picture[i + 2];
        return sum;
    };
    const long full = lit(93.9), half = lit(95), last = lit(95.99);
    EXPECT_GT(full, 1000000);
    EXPECT_LT(half, full * 0.6);
    EXPECT_GT(half, full * 0.4);
    EXPECT_LT(last, full / 100);
    EXPECT_EQ(scene->render(scene->duration - 0.001f), 0);
    EXPECT_EQ(scene->render(scene->duration), 1);
}

// A picture without a red-free pixel must not keep the search going: the
// swarm then spreads over the whole field.
TEST(BugsSceneData, APictureWithoutRedFreePixelsEndsTheSearch)
{
    testsupport::openGlContext();
    imagekit::Canvas red(32, 16, imagekit::rgb8(255, 40, 40));
    testsupport::TestArchive archive({
        testsupport::member("lastEffect.jpg", imagekit::encodeJpeg(red)),
        testsupport::member("bug.cfg", std::string("numBugs = 30\nspeed = 40\ndrawCount = 2\nalpha = 0.5\n")),
    });
    DemoResources bare(archive.path(), archive.directory());
    testing::internal::CaptureStdout();
    BugsScene scene(&bare);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("seeking last points...\n"), std::string::npos) << said;
    EXPECT_NE(said.find("no pixel without red"), std::string::npos) << said;
    EXPECT_NE(said.find("done with bugs\n"), std::string::npos) << said;
    ASSERT_EQ(scene.numBugs, 30);
    EXPECT_EQ(scene.speed, 40);
    EXPECT_EQ(scene.drawCount, 2);
    EXPECT_FLOAT_EQ(scene.alpha, 0.5f);
    for (int n = 0; n < 30; ++n) {
        EXPECT_GE(scene.bugs[n].finalPoint.x, -15.0f);
        EXPECT_LE(scene.bugs[n].finalPoint.x, 15.0f);
        EXPECT_GE(scene.bugs[n].finalPoint.z, 144.0f);
        EXPECT_LT(scene.bugs[n].finalPoint.z, 214.0f);
    }
    // Without its cameras and cuts it still plays.
    EXPECT_EQ(scene.render(secondsAt(3)), 0);
}

// Damaged settings: said with the file's name, and a swarm size that could
// not be allocated is cut to what a frame can draw.
TEST(BugsSceneData, DamagedSettingsNameTheFileAndBoundTheSwarm)
{
    testsupport::openGlContext();
    struct Case {
        const char* what;
        std::vector<packer::Member> members;
        const char* says;
        int bugs;
    };
    auto settings = [](const std::string& text) {
        return std::vector<packer::Member>{testsupport::member("bug.cfg", text)};
    };
    const Case cases[] = {
        {"no settings", {}, "cannot read the settings \"bug.cfg\"", 0},
        {"a key missing", settings("numBugs = 3\nspeed = 4\n"), "\"bug.cfg\" lacks", 3},
        {"a swarm too large", settings("numBugs = 2000000000\nspeed = 40\ndrawCount = 1\nalpha = 0.5\n"),
         "asks for 2000000000 bugs, drawing 20000", 20000},
        // The value the file gave, not one wrapped to 32 bits.
        {"a swarm past 32 bits", settings("numBugs = 99999999999\nspeed = 40\ndrawCount = 1\nalpha = 0.5\n"),
         "asks for 99999999999 bugs, drawing 20000", 20000},
        {"a swarm below none", settings("numBugs = -5\nspeed = 40\ndrawCount = 1\nalpha = 0.5\n"),
         "asks for -5 bugs, drawing 0", 0},
        {"passes past a frame's worth", settings("numBugs = 3\nspeed = 40\ndrawCount = 1000000\nalpha = 0.5\n"),
         "asks for 1000000 passes a bug (drawCount), drawing 64", 3},
        // Each count within its bound, together half a minute a frame: the
        // swarm keeps its passes and has as many bugs as a frame can draw.
        {"a swarm at both caps", settings("numBugs = 20000\nspeed = 40\ndrawCount = 64\nalpha = 0.5\n"),
         "asks for 20000 bugs of 64 passes, more than a frame can draw; drawing 28 bugs", 28},
        {"a runaway gait", settings("numBugs = 3\nspeed = 4000000000\ndrawCount = 1\nalpha = 0.5\n"),
         "asks for 4000000000 gait units a second (speed), walking at 10000", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TestArchive archive(c.members);
        DemoResources bare(archive.path(), archive.directory());
        testing::internal::CaptureStdout();
        BugsScene scene(&bare);
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(std::max(scene.numBugs, 0), c.bugs);
        EXPECT_LE(scene.drawCount, 64);
        EXPECT_LE(scene.speed, 10000);
        EXPECT_EQ(scene.render(secondsAt(1)), 0);
    }
}

// Values that are not numbers are refused with the file's name and read as
// missing (-1), never as 0 or NaN; the settings count as damaged.
TEST(BugsSceneData, SettingsThatAreNotNumbersAreRefused)
{
    testsupport::openGlContext();
    struct Case {
        const char* text;
        const char* says;
        int bugs;
        float alpha;
    };
    const Case cases[] = {
        {"numBugs = abc\nspeed = 40\ndrawCount = 2\nalpha = 0.5\n", "gives numBugs = abc, which is not a whole number", -1, 0.5f},
        {"numBugs = 12x\nspeed = 40\ndrawCount = 2\nalpha = 0.5\n", "gives numBugs = 12x, which is not a whole number", -1, 0.5f},
        {"numBugs = 3\nspeed = 40\ndrawCount = 2.5\nalpha = 0.5\n", "gives drawCount = 2.5, which is not a whole number", 3, 0.5f},
        {"numBugs = 3\nspeed = 40\ndrawCount = 2\nalpha = nan\n", "gives alpha = nan, which is not a finite number", 3, -1.0f},
        {"numBugs = 3\nspeed = 40\ndrawCount = 2\nalpha = 1e999\n", "gives alpha = 1e999, which is not a finite number", 3, -1.0f},
        {"numBugs = 3\nspeed = 40\ndrawCount = 2\nalpha = inf\n", "gives alpha = inf, which is not a finite number", 3, -1.0f},
        {"numBugs = 3\nspeed = 40\ndrawCount = 2\nalpha = 0x1p-2\n", "gives alpha = 0x1p-2, which is not a finite number", 3, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testsupport::TestArchive archive({testsupport::member("bug.cfg", std::string(c.text))});
        DemoResources bare(archive.path(), archive.directory());
        testing::internal::CaptureStdout();
        BugsScene scene(&bare);
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_NE(said.find(std::string("bugs: \"bug.cfg\" ") + c.says), std::string::npos) << said;
        EXPECT_EQ(scene.numBugs, c.bugs);
        EXPECT_EQ(scene.alpha, c.alpha);
        EXPECT_FALSE(std::isnan(scene.alpha));
        const auto& unreadable = bare.unreadableMembers();
        EXPECT_NE(std::find(unreadable.begin(), unreadable.end(), "bug.cfg"), unreadable.end());
        EXPECT_EQ(scene.render(secondsAt(1)), 0);
    }
}

// The show's own frames at the beats that matter: lit at 6, 30 and 60, and at
// 94 the swarm gathered on Camera02's view of the picture, green above all.
// A coarse step keeps it quick; at 5.2 gait units a frame the bugs still
// take at most one step a frame.
TEST(BugsSceneFrames, LitAtTheBeatsThatMatter)
{
    const double start = 224 * 60.0 / 130; // the scene's place on the timeline
    std::string times;
    for (double beats : {6.0, 30.0, 60.0, 94.0})
        times += (times.empty() ? "" : ",") + std::to_string(start + beats * 60 / 130);
    const std::string folder = testsupport::freshFolder("bugs");
    const auto run = testsupport::runFrameTool("--step 0.1 --scene 6 --at " + times + " --out " + folder);
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> names;
    for (size_t at = 0; (at = run.output.find(folder + "/", at)) != std::string::npos; at += folder.size()) {
        const size_t end = run.output.find(".png", at);
        names.push_back(run.output.substr(at, end + 4 - at));
    }
    ASSERT_EQ(names.size(), 4u) << run.output;
    for (size_t k = 0; k < names.size(); ++k) {
        const auto picture = testsupport::readPngFile(names[k]);
        ASSERT_EQ(picture.width, 640) << names[k];
        int lit = 0, green = 0;
        for (size_t i = 0; i < picture.rgba.size(); i += 4) {
            const int r = picture.rgba[i], g = picture.rgba[i + 1], b = picture.rgba[i + 2];
            lit += r + g + b > 60;
            green += g > 2 * r + 40 && g > 2 * b + 40;
        }
        EXPECT_GT(lit, 8000) << names[k];
        EXPECT_GT(green, 3000) << names[k];
    }
}

} // namespace
