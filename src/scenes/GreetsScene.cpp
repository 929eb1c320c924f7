// GreetsScene.cpp -- camera passes, cards and rings, and the pbuffer inset.
#include "scenes/GreetsScene.h"

#include "model/MathHelpers.h"
#include "platform/glext/SubmitFlush.h"
#include "render/CopyScreenTexture.h"
#include "render/PBuffer.h"
#include "registry/DemoResources.h"
#include "resources/TextureHolder.h"
#include "scenes/FlashRing.h"
#include "scenes/GreetCard.h"
#include "scenes/SceneFactory.h"
#include "render/PictureScale.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <vector>

namespace {

// The rings get sizes 10 to 24, one unit apart.
constexpr int kRings = 15;
const Vec3 kOrigin = {0, 0, 0};
const Vec3 kUp = {0, 1, 0};

// The inset's frame on the 640 x 480 picture, y down.
constexpr float kInsetLeft = 430, kInsetTop = 10, kInsetRight = 630, kInsetBottom = 160;

void insetCorners()
{
    glVertex2f(kInsetLeft, kInsetTop);
    glVertex2f(kInsetRight, kInsetTop);
    glVertex2f(kInsetRight, kInsetBottom);
    glVertex2f(kInsetLeft, kInsetBottom);
}

} // namespace

// Four sines a quarter turn apart, so passes 1 and 3, and likewise 2 and 4, have opposite signs
// and at most two are drawn at once. At theta 0.5 the weights are about 0.48, 0.88, -0.48 and
// -0.88: only passes 1 and 2 show. An unknown pass gets 0, which render skips.
float greetsPassWeight(int pass, float theta)
{
    switch (pass) {
    case 1: return std::sin(theta);
    case 2: return std::sin(theta + 1.570795f);
    case 3: return std::sin(theta + 3.14159f);
    case 4: return std::sin(theta + 4.712385f);
    default: return 0;
    }
}

void greetsPassCamera(int pass, float theta, Vec3& eye, Vec3& target)
{
    const float c = std::cos(theta), s = std::sin(theta);
    target = kOrigin;
    switch (pass) {
    case 1:
        eye = vecSet(20 * c, 0, 20 * s);
        break;
    // This pass's weight is practically cos(theta) too, so it is drawn only while the eye is on
    // the positive x side, and it fades out as the eye nears the origin.
    case 2:
        // Looks at the origin: a target equal to the eye would leave a zero
        // view rotation and squash the whole pass into one point.
        eye = vecSet(10 * c, 0, 0);
        break;
    case 3:
        eye = vecSet(30, 30, 30);
        break;
    default:
        eye = vecSet(5 * c, 0, 5 * s);
        // Twice as far out in the same direction as the eye, so this camera looks away from the
        // centre.
        target = vecSet(10 * c, 0, 10 * s);
        break;
    }
}

int greetsCardAt(long double cardPosition)
{
    // Written as a negation so that NaN also gives -1. Position 2.75 gives card 2; 8 and above
    // gives none.
    if (!(cardPosition >= 0) || cardPosition >= kGreetLines)
        return -1;
    return int(cardPosition);
}

GreetsScene::GreetsScene(DemoResources* resources) : Scene(resources)
{
    // Eight cards of four beats each.
    duration = float(secondsForBeats(32));
    // Must come before the load, which fills the texture bound at that moment.
    greetingsTexture().bind();
    resources->loadJpegTexture("greets.jpg");
    for (int i = 0; i < kGreetLines; ++i)
        cards.push_back(std::make_unique<GreetCard>(resources, i));
    // The rings draw from the shared random sequence, in this order.
    for (int k = 0; k < kRings; ++k)
        rings.push_back(std::make_unique<FlashRing>(resources, float(10 + k)));
    grabTexture = static_cast<CopyScreenTexture*>(resources->get("Capture4"));
    grabTime = 1;
}

GreetsScene::~GreetsScene() = default;

// Leaves the model-view matrix selected, which the callers' glLoadIdentity relies on. The cards,
// 86 to 16 units away, fit between the clip planes at 1 and 100.
void GreetsScene::setUpPasses()
{
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60, 4.0 / 3.0, 1, 100);
    glMatrixMode(GL_MODELVIEW);
}

int GreetsScene::render(float t)
{
    updateRhythm(t, 0);
    const float r = rhythmLevel;
    // In units of cards: beat 10 gives 2.5, so card 2 is halfway through its slot (f = 0.5).
    cardPosition = beatsAt(t) / 4;
    const float theta = 10 * r;
    const int card = greetsCardAt(cardPosition);
    const float f = card >= 0 ? float(cardPosition - card) : 0;

    // Once per frame, before any pass, so that all passes and the inset show the same tilt and
    // strokes.
    for (auto& ring : rings)
        ring->updateRing(theta);

    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    setUpPasses();

    for (int pass = 1; pass <= 4; ++pass) {
        const float w = greetsPassWeight(pass, theta);
        // Skipping a pass also spares the rings' flash timers, since each ring draw takes 0.01
        // off. A frame with two passes and the inset costs a flash 0.03.
        if (!(w > 0))
            continue;
        Vec3 target;
        greetsPassCamera(pass, theta, eye, target);
        view = matLookAt(eye, target, kUp);
        glLoadIdentity();
        glMultMatrixf(view.m);
        glTranslatef(-eye.x, -eye.y, -eye.z);
        for (auto& ring : rings) {
            ring->weight = w;
            ring->inverted = 0;
            ring->render(t);
            platform::flushIfDue();
        }
    }
    // The card once, over every pass's rings: it stands in the camera's own
    // frame, so each pass would draw it at the same place anyway.
    if (card >= 0) {
        cards[card]->additive = 0;
        cards[card]->alpha = 1;
        cards[card]->render(f);
    }

    drawInset(card, f);
    grabOnce(t);
    return t >= duration ? 1 : 0;
}

void GreetsScene::drawInset(int card, float f)
{
    // Without the pbuffer or its copy texture the rings run down less per frame, and just the
    // inset's outline is drawn.
    if (pbuffer && copy512) {
        pbuffer->makeCurrent();
        glClearColor(1, 1, 1, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        // Ordinary blending, because additive light could not show on white; the black rings
        // darken it instead.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(60, 4.0 / 3.0, 0.1, 500);
        glMatrixMode(GL_MODELVIEW);

        eye = vecSet(0, 0, 30);
        view = matLookAt(eye, kOrigin, kUp);
        glLoadIdentity();
        glMultMatrixf(view.m);
        glTranslatef(0, 0, -30);
        for (auto& ring : rings) {
            ring->weight = 1;
            ring->inverted = 1;
            ring->render(0);
            platform::flushIfDue();
        }
        if (card >= 0) {
            cards[card]->additive = 1;
            cards[card]->alpha = 1;
            cards[card]->render(f);
        }
        // Has to happen before restoreWindow, while the pbuffer holding the picture is still
        // current.
        copy512->copy(0, 0, 0, 0);
        pbuffer->restoreWindow();
    }
    drawInsetFrame();
}

void GreetsScene::drawInsetFrame()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // With y down, texture row 0 lands at the top edge, so the copied picture appears upside down;
    // the card's additive = 1 allows for that.
    glOrtho(0, 640, 480, 0, 0, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4f(1, 1, 1, 0.5f);
    if (copy512) {
        copy512->enable();
        copy512->bind();
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(kInsetLeft, kInsetTop);
        glTexCoord2f(1, 0);
        glVertex2f(kInsetRight, kInsetTop);
        glTexCoord2f(1, 1);
        glVertex2f(kInsetRight, kInsetBottom);
        glTexCoord2f(0, 1);
        glVertex2f(kInsetLeft, kInsetBottom);
        glEnd();
        copy512->disable();
    }
    render::setLineWidth(1);
    glColor4f(0, 1, 0, 0.5f);
    glBegin(GL_LINE_LOOP);
    insetCorners();
    glEnd();
}

void GreetsScene::warmUp()
{
    // Whole copies, because drawing changes the weight, the colour mode and the flash timer.
    // updateRing is not called here, so the random sequence and jitter position stay untouched.
    std::vector<FlashRing> savedRings;
    for (auto& ring : rings)
        savedRings.push_back(*ring);
    const auto savedAdditive = cards[0]->additive;
    const float savedAlpha = cards[0]->alpha;
    const Vec3 savedEye = eye;
    const Mat4 savedView = view;

    setUpPasses();
    Vec3 target;
    greetsPassCamera(1, 0.5f, eye, target);
    view = matLookAt(eye, target, kUp);
    glLoadIdentity();
    glMultMatrixf(view.m);
    glTranslatef(-eye.x, -eye.y, -eye.z);
    for (auto& ring : rings) {
        // Mid-flash, at full brightness; at 0 the ring would draw nothing. The draw below leaves
        // 0.99, enough for the inset to draw it too.
        ring->flashTimer = 1;
        ring->weight = 1;
        ring->inverted = 0;
        ring->render(0);
    }
    cards[0]->additive = 0;
    cards[0]->alpha = 1;
    cards[0]->render(0.5f);
    // The inset is drawn in the pbuffer's own context, which compiles its
    // own variants; an empty scissor box there keeps what the pbuffer holds
    // (the tunnel draws over its own earlier pictures in it).
    if (pbuffer) {
        pbuffer->makeCurrent();
        // The attribute stack belongs to the pbuffer's context, so the matching pop must run with
        // the pbuffer current again.
        glPushAttrib(GL_SCISSOR_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 0, 0);
        pbuffer->restoreWindow();
    }
    drawInset(0, 0.5f);
    if (pbuffer) {
        pbuffer->makeCurrent();
        glPopAttrib();
        pbuffer->restoreWindow();
    }

    // Only after drawInset, which changes the rings, card 0, eye and view once more.
    for (size_t i = 0; i < rings.size(); ++i)
        *rings[i] = savedRings[i];
    cards[0]->additive = savedAdditive;
    cards[0]->alpha = savedAlpha;
    eye = savedEye;
    view = savedView;
}

Scene* createGreetsScene(DemoResources* resources)
{
    return new GreetsScene(resources);
}
