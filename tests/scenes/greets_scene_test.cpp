// greets_scene_test.cpp -- the greets scene's camera passes and card slots,
// the greetings image's line boxes, a card's pose and picture, a ring's
// flash, the black-on-white inset and the scene's frames through the tool.
//
// Relies on the show's own archive in the build folder ("greets.jpg") and a
// real GL context.
#include "model/Mat4.h"
#include "render/CopyScreenTexture.h"
#include "registry/DemoResources.h"
#include "resources/TextureHolder.h"
#include "scenes/FlashRing.h"
#include "scenes/GreetCard.h"
#include "scenes/GreetsScene.h"
#include "support/FrameRun.h"
#include "support/GlContext.h"
#include "support/TestArchive.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

float secondsAt(double beats)
{
    return float(beats * 60.0 / 130.0);
}

TEST(GreetsClock, PassWeightsAndCardSlots)
{
    // θ = 1: passes 1 and 2 at 0.841 and 0.540; 3 and 4 negative, skipped.
    // θ = 0: pass 1 is exactly 0 and skipped; pass 3 is a tiny positive
    // number (sin 3.14159) and drawn.
    const struct {
        float theta;
        float weights[4];
    } cases[] = {
        {1, {0.841471f, 0.540302f, -0.841471f, -0.540302f}},
        {0, {0, 1, 2.65e-6f, -1}},
        {4.712385f, {-1, 0, 1, 0}},
    };
    for (const auto& c : cases)
        for (int pass = 1; pass <= 4; ++pass)
            EXPECT_NEAR(greetsPassWeight(pass, c.theta), c.weights[pass - 1], 1e-5)
                << "theta " << c.theta << " pass " << pass;
    EXPECT_FALSE(greetsPassWeight(1, 0) > 0);
    EXPECT_GT(greetsPassWeight(3, 0), 0);
    // For every θ two neighbouring passes are positive.
    for (float theta = 0.05f; theta < 10; theta += 0.1f) {
        int positive = 0;
        for (int pass = 1; pass <= 4; ++pass)
            positive += greetsPassWeight(pass, theta) > 0;
        EXPECT_EQ(positive, 2) << theta;
    }

    // Card k is shown only during its own four beats.
    const struct {
        double beats;
        int card;
    } slots[] = {{0, 0},   {3.999, 0}, {4, 1},  {9, 2},   {17, 4}, {25, 6},
                 {27.99, 6}, {28, 7},  {31.99, 7}, {32, -1}, {40, -1}};
    for (const auto& s : slots)
        EXPECT_EQ(greetsCardAt(s.beats / 4), s.card) << s.beats;
    EXPECT_EQ(greetsCardAt(-0.01L), -1);
}

TEST(GreetsClock, EveryPassLooksAtSomething)
{
    // Pass 2 looks at the origin, so its view is a real rotation and not the
    // zero matrix that would squash the pass into one point.
    for (float theta : {0.3f, 1.0f, 2.5f, 4.0f})
        for (int pass = 1; pass <= 4; ++pass) {
            Vec3 eye, target;
            greetsPassCamera(pass, theta, eye, target);
            const Mat4 view = matLookAt(eye, target, {0, 1, 0});
            const float* m = view.m;
            const float det = m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
                              m[8] * (m[1] * m[6] - m[5] * m[2]);
            EXPECT_NEAR(det, 1, 1e-4) << "theta " << theta << " pass " << pass;
        }
}

// Where the point (x, y) of a card at `pose` lands on the 640 x 480 picture
// (y down), through the scene's perspective (60°, 4/3): the card stands in
// the camera's frame; x runs along its line of text, y up towards the
// image's top.
struct ScreenPoint {
    float x, y;
};
ScreenPoint onScreen(const GreetCardPose& pose, float x, float y)
{
    const float* m = pose.rotation.m;
    const float ex = m[0] * x + m[4] * y, ey = m[1] * x + m[5] * y;
    const float ez = m[2] * x + m[6] * y - pose.distance;
    const float halfView = std::tan(30 * 3.14159265f / 180);
    return {320 + ex / -ez / (halfView * 4 / 3) * 320, 240 - ey / -ez / halfView * 240};
}

TEST(GreetCardPose, StartsTurnedEndsFacingAlwaysFrontOnThePicture)
{
    for (int line = 0; line < kGreetLines; ++line) {
        const float width = float(kGreetLineWidths[line]);
        const GreetCardPose start = greetCardPose(line, 0);
        const Mat4 turn = greetCardStartTurn(line);
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(start.rotation.m[k], turn.m[k], 1e-5) << line << " " << k;
        EXPECT_NEAR(start.distance, 86, 1e-4);
        EXPECT_NEAR(start.halfWidth, 1.1f * width / 3, 1e-4);
        EXPECT_NEAR(start.halfHeight, 1.1f * 21 / 3, 1e-4);

        const GreetCardPose end = greetCardPose(line, 0.9999f);
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(end.rotation.m[k], matIdentity().m[k], 1e-3) << line << " " << k;
        EXPECT_NEAR(end.distance, 16, 1e-2);
        EXPECT_NEAR(end.halfWidth * 11, start.halfWidth, 0.1f);

        // All through the slot the card shows its front (its text reads left
        // to right, not mirrored), lies on the picture, and is never smaller
        // than 120 pixels across.
        for (float f = 0; f < 1; f += 0.05f) {
            const GreetCardPose pose = greetCardPose(line, f);
            const ScreenPoint a = onScreen(pose, -pose.halfWidth, -pose.halfHeight);
            const ScreenPoint b = onScreen(pose, pose.halfWidth, -pose.halfHeight);
            const ScreenPoint c = onScreen(pose, -pose.halfWidth, pose.halfHeight);
            const float cross = (b.x - a.x) * (a.y - c.y) - (b.y - a.y) * (a.x - c.x);
            EXPECT_GT(cross, 0) << "line " << line << " f " << f << " shows mirrored";
            for (const ScreenPoint& q : {a, b, c})
                EXPECT_TRUE(q.x > -32 && q.x < 672 && q.y > 0 && q.y < 480)
                    << "line " << line << " f " << f << " corner at " << q.x << ", " << q.y;
            EXPECT_GT(std::hypot(b.x - a.x, b.y - a.y), 120) << "line " << line << " f " << f;
        }
    }
    EXPECT_EQ(greetCardPose(8, 0.5f).halfWidth, 0);
    EXPECT_EQ(greetCardPose(-1, 0.5f).halfWidth, 0);
}

// The greetings image's RGB samples, from the archive.
std::vector<unsigned char> greetingsPixels(DemoResources& resources)
{
    int width = 0, height = 0;
    if (resources.loadJpegSize("greets.jpg", &width, &height) != 0 || width != 256 || height != 256)
        return {};
    std::vector<unsigned char> rgb(256 * 256 * 3);
    if (resources.loadJpegPixels("greets.jpg", rgb.data()) != 0)
        return {};
    return rgb;
}

class GreetsTest : public testsupport::GlTest {
protected:
    static void SetUpTestSuite()
    {
        GlTest::SetUpTestSuite();
        resources = new DemoResources();
        scene = new GreetsScene(resources);
    }
    static void TearDownTestSuite()
    {
        delete scene;
        delete resources;
    }

    static int litPixels(const std::vector<unsigned char>& picture)
    {
        int lit = 0;
        for (size_t i = 0; i < picture.size(); i += 4)
            lit += picture[i] > 8 || picture[i + 1] > 8 || picture[i + 2] > 8;
        return lit;
    }

    // A camera on +Z, 20 units from the origin, as the scene's passes set it.
    static void lookFromFront()
    {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(60, 4.0 / 3.0, 1, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        const Mat4 view = matLookAt({0, 0, 20}, {0, 0, 0}, {0, 1, 0});
        glMultMatrixf(view.m);
        glTranslatef(0, 0, -20);
    }

    static DemoResources* resources;
    static GreetsScene* scene;
};
DemoResources* GreetsTest::resources = nullptr;
GreetsScene* GreetsTest::scene = nullptr;

// Eight names, white on black, each inside its own box of rows 21·i .. 21·i + 20
// and the line's width, and filling most of it; nothing below the last line.
TEST_F(GreetsTest, GreetingLinesFillTheirBoxes)
{
    const auto rgb = greetingsPixels(*resources);
    ASSERT_EQ(rgb.size(), 256u * 256 * 3);
    auto lit = [&](int x, int y) { return rgb[(y * 256 + x) * 3 + 1] > 96; };
    for (int line = 0; line < kGreetLines; ++line) {
        const int width = kGreetLineWidths[line];
        int left = 256, right = -1, outside = 0, count = 0;
        for (int y = 21 * line; y < 21 * line + 21; ++y)
            for (int x = 0; x < 256; ++x) {
                if (!lit(x, y))
                    continue;
                if (x >= width) {
                    ++outside;
                    continue;
                }
                ++count;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        EXPECT_EQ(outside, 0) << "line " << line;
        EXPECT_GT(count, width * 3) << "line " << line; // letters, not specks
        EXPECT_LE(left, 10) << "line " << line;
        EXPECT_GE(right, width - 11) << "line " << line;
    }
    int below = 0;
    for (int y = 168; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            below += lit(x, y);
    EXPECT_EQ(below, 0);
}

// How many of a card's clear texels (letter or gap, not letter edges) the
// picture shows as the image has them, of how many were compared: letters
// bright, gaps dark. The card stands at greetCardPose(line, f).
struct Agreement {
    int agree = 0, compared = 0;
};
Agreement cardAgreement(const std::vector<unsigned char>& rgb, int line, float f,
                        const std::function<int(int, int)>& green, bool mirrored = false)
{
    const GreetCardPose pose = greetCardPose(line, f);
    const int width = kGreetLineWidths[line];
    Agreement result;
    for (int row = 0; row < 21; ++row)
        for (int col = 0; col < width; ++col) {
            const int texel = rgb[((21 * line + row) * 256 + (mirrored ? width - 1 - col : col)) * 3 + 1];
            if (texel > 48 && texel < 208)
                continue; // letter edges
            // Image row 0 of the line is the card's top edge.
            const float x = -pose.halfWidth + (col + 0.5f) / width * 2 * pose.halfWidth;
            const float y = pose.halfHeight - (row + 0.5f) / 21 * 2 * pose.halfHeight;
            const ScreenPoint p = onScreen(pose, x, y);
            if (p.x < 0 || p.x >= 640 || p.y < 0 || p.y >= 480)
                continue;
            const bool shown = green(int(p.x), int(p.y)) > 128;
            result.agree += shown == (texel >= 208);
            ++result.compared;
        }
    return result;
}

// A card alone: the screen shows its line upright and readable at the place
// and size the pose gives, whatever the model-view matrix was, and nothing
// beyond its plate.
TEST_F(GreetsTest, CardShowsItsLineUpright)
{
    const auto rgb = greetingsPixels(*resources);
    ASSERT_FALSE(rgb.empty());
    for (int line : {0, 3, 6})
        for (float f : {0.3f, 0.9f}) {
            lookFromFront();
            GreetCard& card = *scene->cards[line];
            card.additive = 0;
            card.alpha = 1;
            card.render(f);
            const auto picture = testsupport::readPicture();
            const auto green = [&](int x, int y) { return int(testsupport::pixelAt(picture, x, y).g); };
            const Agreement shown = cardAgreement(rgb, line, f, green);
            EXPECT_GT(shown.agree, shown.compared * 9 / 10)
                << "line " << line << " f " << f << ": " << shown.agree << " of " << shown.compared;
            const Agreement mirrored = cardAgreement(rgb, line, f, green, true);
            EXPECT_LT(mirrored.agree, shown.agree - shown.compared / 10) << "line " << line << " f " << f;
            if (f < 0.5f)
                continue;
            // Nothing lit beyond the card's quad (which faces the viewer by now).
            const GreetCardPose pose = greetCardPose(line, f);
            const int edge = int(onScreen(pose, pose.halfWidth, 0).x) + 3;
            int stray = 0;
            for (int y = 0; y < 480; ++y)
                for (int x = edge; x < 640; ++x)
                    stray += testsupport::pixelAt(picture, x, y).g > 8;
            EXPECT_EQ(stray, 0) << "line " << line;
        }
}

// Green outline brightness (green above red: the strokes are white).
int outlineLight(const std::vector<unsigned char>& picture)
{
    long sum = 0;
    for (size_t i = 0; i < picture.size(); i += 4)
        sum += std::max(0, int(picture[i + 1]) - int(picture[i]));
    return int(sum / 1000);
}

TEST_F(GreetsTest, RingFlashFollowsItsSineAndStops)
{
    FlashRing ring(resources, 12);
    ring.weight = 1;
    ring.inverted = 0;

    // A ring that is not flashing draws nothing, yet turns with the drive.
    ring.flashTimer = 0;
    lookFromFront();
    ring.render(0);
    EXPECT_EQ(litPixels(testsupport::readPicture()), 0);
    const float tiltZ = ring.tiltZ, tiltX = ring.tiltX;
    ring.updateRing(0.5f);
    EXPECT_NEAR(ring.tiltZ - tiltZ, 0.5f * ring.spinZ, 1e-6);
    EXPECT_NEAR(ring.tiltX - tiltX, 0.5f * ring.spinX, 1e-6);
    ring.tiltX = 0; // face the camera for the brightness readings
    ring.tiltZ = 0;

    // Brightness along the flash: dark at its ends, brightest at 1, even
    // on both sides.
    const float timers[] = {1.98f, 1.5f, 1.0f, 0.5f, 0.02f};
    int light[5];
    for (int i = 0; i < 5; ++i) {
        ring.flashTimer = timers[i];
        lookFromFront();
        ring.render(0);
        light[i] = outlineLight(testsupport::readPicture());
    }
    EXPECT_GT(light[2], light[1]);
    EXPECT_GT(light[1], light[0] * 5);
    EXPECT_NEAR(light[1], light[3], light[2] * 0.05);
    EXPECT_GT(light[3], light[4] * 5);

    // From the middle of a flash, its strokes built: 100 draws (one
    // hundredth of the timer each), then nothing, however often it is drawn.
    ring.flashTimer = 1;
    ring.updateRing(ring.lastDrive);
    int draws = 0;
    for (int n = 0; n < 120; ++n) {
        lookFromFront();
        ring.render(0);
        if (litPixels(testsupport::readPicture()) > 0)
            ++draws;
        else
            EXPECT_GE(n, 99) << "dark in the middle of the flash";
    }
    EXPECT_NEAR(draws, 100, 1);
    EXPECT_LE(ring.flashTimer, 0);
}

TEST_F(GreetsTest, FramesAreLitAndTheInsetIsBlackOnWhite)
{
    std::set<int> shown;
    for (double beats : {2.0, 9.0, 17.0, 25.0, 31.0}) {
        // A few frames first, so that flashes are under way.
        for (float t = secondsAt(beats) - 0.4f; t < secondsAt(beats); t += 0.04f)
            scene->render(t);
        scene->render(secondsAt(beats));
        shown.insert(greetsCardAt(scene->cardPosition));
        const auto picture = testsupport::readPicture();
        EXPECT_GT(litPixels(picture), 8000) << "beat " << beats;

        // The pbuffer's copy: white, crossed by dark ring lines.
        std::vector<unsigned char> inset(512 * 512 * 3);
        scene->copy512->bind();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, inset.data());
        int white = 0, dark = 0;
        for (size_t i = 0; i < inset.size(); i += 3) {
            white += inset[i] > 240 && inset[i + 1] > 240 && inset[i + 2] > 240;
            dark += inset[i + 1] < 128;
        }
        EXPECT_GT(white, 512 * 512 * 4 / 10) << "beat " << beats;
        EXPECT_GT(dark, 500) << "beat " << beats;

        // On the picture, the top right corner holds it at half strength:
        // light grey inside, a green frame around it.
        int grey = 0;
        for (int y = 20; y < 150; ++y)
            for (int x = 440; x < 620; ++x)
                grey += testsupport::pixelAt(picture, x, y).b >= 120;
        EXPECT_GT(grey, 180 * 130 * 4 / 10) << "beat " << beats;
        const auto corner = testsupport::pixelAt(picture, 530, 10);
        EXPECT_GT(corner.g, 100) << "beat " << beats;
    }
    EXPECT_EQ(shown, (std::set<int>{0, 2, 4, 6, 7}));
}

TEST_F(GreetsTest, GrabsCapture4AfterOneSecondAndEndsAt32Beats)
{
    GreetsScene fresh(resources);
    EXPECT_EQ(fresh.rings.size(), 15u);
    EXPECT_EQ(fresh.rings[14]->size, 24);
    EXPECT_EQ(fresh.grabTexture, resources->get("Capture4"));
    EXPECT_NEAR(fresh.duration, secondsAt(32), 1e-4);
    EXPECT_EQ(fresh.render(0.98f), 0);
    EXPECT_FALSE(fresh.grabbed);
    EXPECT_EQ(fresh.render(1.0f), 0);
    EXPECT_FALSE(fresh.grabbed);
    EXPECT_EQ(fresh.render(1.02f), 0);
    EXPECT_TRUE(fresh.grabbed);
    EXPECT_EQ(fresh.render(fresh.duration - 0.001f), 0);
    EXPECT_EQ(fresh.render(fresh.duration), 1);
    EXPECT_EQ(greetsCardAt(fresh.cardPosition), -1);
}

// Without "greets.jpg" and the rhythm animations the scene plays on: rings,
// cards and inset drawn, no GL error.
class GreetsBareTest : public testsupport::GlTest {};

TEST_F(GreetsBareTest, WithoutItsDataItPlaysOn)
{
    testsupport::TestArchive archive({testsupport::member("other.txt", std::string("x"))});
    DemoResources empty(archive.path(), archive.directory());
    testing::internal::CaptureStdout();
    GreetsScene bare(&empty);
    testing::internal::GetCapturedStdout();
    int lit = 0;
    for (double beats : {1.0, 1.1, 1.2, 1.3, 1.4, 1.5, 30.0}) {
        EXPECT_EQ(bare.render(secondsAt(beats)), 0);
        const auto picture = testsupport::readPicture();
        for (size_t i = 0; i < picture.size(); i += 4)
            lit += picture[i + 1] > 8;
    }
    EXPECT_GT(lit, 0);
    EXPECT_EQ(bare.render(bare.duration), 1);
}

// The scene in the show, through the frame tool: one frame per card slot
// shown, each lit and each different.
TEST(GreetsFrames, EachCardSlotIsLitAndDifferent)
{
    const std::string folder = testsupport::freshFolder("greets");
    const double start = 128 * 60.0 / 130; // after four 32-beat scenes
    std::string times;
    std::vector<std::string> files;
    for (double beats : {2.0, 9.0, 17.0, 25.0, 31.0}) {
        char at[32];
        std::snprintf(at, sizeof at, "%.3f", start + beats * 60 / 130);
        times += (times.empty() ? "" : ",") + std::string(at);
        files.push_back(folder + "/" + at + ".png");
    }
    const auto run = testsupport::runFrameTool("--step 0.1 --scene 4 --at " + times + " --out " + folder);
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<testsupport::Picture> pictures;
    for (const auto& file : files) {
        pictures.push_back(testsupport::readPngFile(file));
        const auto& p = pictures.back();
        ASSERT_EQ(p.width, 640) << file;
        int lit = 0;
        for (size_t i = 0; i < p.rgba.size(); i += 4)
            lit += p.rgba[i] > 8 || p.rgba[i + 1] > 8 || p.rgba[i + 2] > 8;
        EXPECT_GT(lit, 8000) << file;
    }
    for (size_t a = 0; a < pictures.size(); ++a)
        for (size_t b = a + 1; b < pictures.size(); ++b) {
            int differing = 0;
            for (size_t i = 0; i < pictures[a].rgba.size(); i += 4)
                differing += std::abs(int(pictures[a].rgba[i + 1]) - int(pictures[b].rgba[i + 1])) > 32;
            EXPECT_GT(differing, 2000) << a << " and " << b;
        }
}

// The scene in the show, through the frame tool: in every card's slot, half
// way and near its end, the picture shows the card's name as the greetings
// image has it: letters bright, the gaps between them dark, read left to
// right. Lightning, rings and the other cameras' passes do not run through
// it, and no second copy of the card from another camera lies over it.
TEST(GreetsFrames, EveryNameReadsOnItsCard)
{
    DemoResources resources;
    const auto rgb = greetingsPixels(resources);
    ASSERT_FALSE(rgb.empty());
    const std::string folder = testsupport::freshFolder("greets-names");
    const double start = 128 * 60.0 / 130; // after four 32-beat scenes
    const double slot = 4 * 60.0 / 130;
    struct Shot {
        int line;
        float f;
        std::string file;
    };
    std::vector<Shot> shots;
    std::string times;
    for (int line = 0; line < kGreetLines; ++line)
        for (float f : {0.5f, 0.9f}) {
            char at[32];
            std::snprintf(at, sizeof at, "%.3f", start + (line + f) * slot);
            times += (times.empty() ? "" : ",") + std::string(at);
            // The time as written, and the card's place at it.
            const float shotF = float((std::atof(at) - start) / slot - line);
            shots.push_back({line, shotF, folder + "/" + at + ".png"});
        }
    const auto run = testsupport::runFrameTool("--scene 4 --at " + times + " --out " + folder);
    ASSERT_EQ(run.status, 0) << run.output;
    for (const Shot& shot : shots) {
        const auto picture = testsupport::readPngFile(shot.file);
        ASSERT_EQ(picture.width, 640) << shot.file;
        const auto green = [&](int x, int y) { return int(picture.rgba[(y * 640 + x) * 4 + 1]); };
        const Agreement shown = cardAgreement(rgb, shot.line, shot.f, green);
        ASSERT_GT(shown.compared, 1000) << shot.file;
        EXPECT_GT(shown.agree, shown.compared * 9 / 10)
            << shot.file << " (line " << shot.line << "): " << shown.agree << " of " << shown.compared;
    }
}

} // namespace
