// NamesEffect.cpp -- pillar motion and drawing, the lit pass, the reset
// pattern and the melt into the terrain.
#include "scenes/NamesEffect.h"

#include "model/MathHelpers.h"
#include "model/Random.h"
#include "platform/NvidiaGl.h"
#include "render/PBuffer.h"
#include "render/ShadowLight.h"
#include "resources/DemoResources.h"
#include "resources/TextureHolder.h"
#include "scenes/FractalTerrain.h"

#include <GL/glu.h>

#include <cmath>
#include <cstdio>

namespace {
// Process-wide: the names time of the last advance and the light's angle.
float previousAdvance = 0;
float lightAngle = 0;
} // namespace

void printGlErrors()
{
    for (GLenum code = glGetError(); code != GL_NO_ERROR; code = glGetError()) {
        const GLubyte* text = gluErrorString(code);
        if (text)
            std::printf("%s\n", reinterpret_cast<const char*>(text));
        else
            std::printf("GL error 0x%04x\n", unsigned(code));
    }
}

// ---- NameBlock ----------------------------------------------------------

float NameBlock::maxHeight = 50.0f;
float NameBlock::blockWidth = 10.0f;
float NameBlock::blockDepth = 10.0f;
bool NameBlock::solidMode = true;
bool NameBlock::texturedTops = true;

TextureHolder& NameBlock::namesImage()
{
    // Lives as long as the process; never deleted, so no GL call runs after
    // the context is gone.
    static TextureHolder* image = new TextureHolder(GL_TEXTURE_RECTANGLE_NV);
    return *image;
}

NameBlock::NameBlock(DemoResources* resources, int columnLabel, int rowLabel)
    : resources(resources), columnLabel(columnLabel), rowLabel(rowLabel)
{
    height = mapRange(float(nextRandom() % 10000), 0, 10000, 0, maxHeight);
    velocity = nextRandom() % 2 == 0 ? upSpeed : downSpeed;
    static bool imageLoaded = false;
    if (!imageLoaded) {
        imageLoaded = true;
        namesImage().bind();
        if (resources)
            resources->loadJpegTexture("names.jpg");
    }
}

bool NameBlock::carriesTile() const
{
    return rowLabel >= -1 && rowLabel <= 2 && columnLabel >= -4 && columnLabel <= 4;
}

void NameBlock::step(float dt)
{
    height += dt * velocity;
    // Names time also runs backwards (the pulse decays between hits): the
    // bounce then mirrors, and both ends hold the height, so pillars stay
    // between 0 and maxHeight whichever way time runs instead of climbing
    // without end.
    const bool forward = dt >= 0;
    if (height <= 0) {
        height = 0;
        velocity = forward ? upSpeed : downSpeed;
    } else if (height >= maxHeight) {
        height = maxHeight;
        velocity = forward ? downSpeed : upSpeed;
    }
}

int NameBlock::render(float)
{
    const float h = height;
    if (solidMode) {
        // A little under half the pitch, so neighbouring boxes leave a gap.
        const float X = 0.4761905f * blockWidth, Z = 0.4761905f * blockDepth;
        glBegin(GL_QUADS);
        glNormal3f(0, 0, 1);
        glVertex3f(-X, 0, -Z);
        glVertex3f(X, 0, -Z);
        glVertex3f(X, h, -Z);
        glVertex3f(-X, h, -Z);
        glNormal3f(0, 0, -1);
        glVertex3f(-X, h, Z);
        glVertex3f(X, h, Z);
        glVertex3f(X, 0, Z);
        glVertex3f(-X, 0, Z);
        glNormal3f(-1, 0, 0);
        glVertex3f(-X, 0, -Z);
        glVertex3f(-X, 0, Z);
        glVertex3f(-X, h, Z);
        glVertex3f(-X, h, -Z);
        glNormal3f(1, 0, 0);
        glVertex3f(X, h, -Z);
        glVertex3f(X, h, Z);
        glVertex3f(X, 0, Z);
        glVertex3f(X, 0, -Z);
        glEnd();

        glNormal3f(0, 1, 0);
        if (carriesTile() && texturedTops) {
            // The tile of this pillar's labels: 32 x 48 pixels of the image.
            const float c = float(columnLabel), r = float(rowLabel);
            glEnable(GL_TEXTURE_RECTANGLE_NV);
            namesImage().bind();
            glBegin(GL_QUADS);
            glTexCoord2f(32 * c + 127, 48 * r + 96);
            glVertex3f(-X, h, Z);
            glTexCoord2f(32 * c + 159, 48 * r + 96);
            glVertex3f(X, h, Z);
            glTexCoord2f(32 * c + 159, 48 * r + 48);
            glVertex3f(X, h, -Z);
            glTexCoord2f(32 * c + 127, 48 * r + 48);
            glVertex3f(-X, h, -Z);
            glEnd();
            glDisable(GL_TEXTURE_RECTANGLE_NV);
        } else {
            glBegin(GL_QUADS);
            glVertex3f(-X, h, Z);
            glVertex3f(X, h, Z);
            glVertex3f(X, h, -Z);
            glVertex3f(-X, h, -Z);
            glEnd();
        }
        return 0;
    }

    const float X = 0.5f * blockWidth, Z = 0.5f * blockDepth;
    const float loops[5][4][3] = {
        {{-X, 0, -Z}, {X, 0, -Z}, {X, h, -Z}, {-X, h, -Z}},
        {{-X, h, Z}, {X, h, Z}, {X, 0, Z}, {-X, 0, Z}},
        {{-X, 0, -Z}, {-X, 0, Z}, {-X, h, Z}, {-X, h, -Z}},
        {{X, h, -Z}, {X, h, Z}, {X, 0, Z}, {X, 0, -Z}},
        {{-X, h, Z}, {X, h, Z}, {X, h, -Z}, {-X, h, -Z}},
    };
    for (const auto& loop : loops) {
        glBegin(GL_LINE_LOOP);
        for (const auto& v : loop)
            glVertex3fv(v);
        glEnd();
    }
    return 0;
}

// ---- NamesEffect --------------------------------------------------------

NamesEffect::NamesEffect(DemoResources* resources) : resources(resources)
{
    blocks.reserve(std::size_t(rows) * cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            blocks.push_back(std::make_unique<NameBlock>(resources, c - 8, r - 8));
    circleMask = resources ? static_cast<TextureHolder*>(resources->get("CircleMask")) : nullptr;
    pbuffer = resources ? static_cast<PBuffer*>(resources->get("PBuffer512x512")) : nullptr;
    light = resources ? static_cast<ShadowLight*>(resources->get("ShadowLight")) : nullptr;
    grid.assign(128 * 64, Vec3{0, 0, 0});
}

NamesEffect::~NamesEffect() = default;

void NamesEffect::drawBlocks()
{
    const float w = NameBlock::blockWidth, d = NameBlock::blockDepth;
    if (NameBlock::texturedTops) {
        NameBlock::namesImage().bind();
        glEnable(GL_TEXTURE_RECTANGLE_NV);
    }
    printGlErrors();
    for (int r = 0; r < rows; ++r) {
        glPushMatrix();
        glTranslatef(float(cols / -2) * w, 0, d * float(rows / -2 + r));
        for (int c = 0; c < cols; ++c) {
            glTranslatef(w, 0, 0);
            blocks[r * cols + c]->render(0);
        }
        printGlErrors();
        glPopMatrix();
    }
    glDisable(GL_TEXTURE_RECTANGLE_NV);
}

void NamesEffect::advance(float f)
{
    float dt = f - previousAdvance;
    if (std::fabs(dt) > 1)
        dt = 0;
    previousAdvance = f;
    for (auto& b : blocks)
        b->step(dt);

    if (!lighting || !light || !pbuffer)
        return;
    lightAngle += dt;
    const float maxHeight = NameBlock::maxHeight;
    light->position[0] = 50 * std::cos(2 * lightAngle);
    light->position[1] = 1.5f * maxHeight;
    light->position[2] = 50 * std::sin(2 * lightAngle);
    light->target[0] = 0;
    light->target[1] = 0.5f * maxHeight;
    light->target[2] = 0;
    light->near = 10;
    light->far = 150;
    light->fov = 60;
    // The shadow map is looked up through a 2 x 2 filter, so a face must sit
    // clear of its own depth one texel to either side, however steeply it
    // leans from the light: a depth bias of under twice the slope lets lit
    // tops shadow themselves in a fine grid of dots.
    light->offsetFactor = 2.5f;
    light->offsetUnits = 8.0f;
    light->beginShadowPass(*pbuffer);
    // Depth only: with colour writes off the tiles' texture changes nothing,
    // so the casters are drawn untextured.
    NameBlock::texturedTops = false;
    drawBlocks();
    NameBlock::texturedTops = true;
    light->endShadowPass(*pbuffer);
}

void NamesEffect::setUpLighting()
{
    glEnable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    glShadeModel(GL_FLAT);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    const GLfloat ambient[4] = {0, 0, 0, 1};
    const GLfloat diffuse[4] = {0.1f, 0.1f, 0.1f, 1};
    const GLfloat specular[4] = {1, 1, 1, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 10);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    const GLfloat lightColour[4] = {light->colour[0] * light->intensity,
                                    light->colour[1] * light->intensity,
                                    light->colour[2] * light->intensity, 1};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, lightColour);
    light->setLightPosition(0, 0, 0, 0);
    light->setSpotDirection(0);
    // No cut-off is set: direction and exponent leave the light unrestricted.
    glLightf(GL_LIGHT0, GL_SPOT_EXPONENT, 100);
    glEnable(GL_LIGHT0);
}

void NamesEffect::litPass()
{
    // Unit 1: the shadow map, compared against the light-space depth.
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glEnable(light->depthTexture.target);
    light->depthTexture.bind();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    light->setupTexGen();
    // Unit 2: the round spot, projected the same way.
    glActiveTextureARB(GL_TEXTURE2_ARB);
    circleMask->bind();
    glEnable(circleMask->target);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    light->setupTexGen();
    glMatrixMode(GL_MODELVIEW);
    setUpLighting();

    glActiveTextureARB(GL_TEXTURE0_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    drawBlocks();

    // Units 1 and 2 keep their generation and matrices: with their targets
    // off they have no effect.
    glActiveTextureARB(GL_TEXTURE2_ARB);
    glDisable(circleMask->target);
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glDisable(light->depthTexture.target);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glDisable(GL_TEXTURE_RECTANGLE_NV);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_GEN_Q);
}

int NamesEffect::render(float)
{
    printGlErrors();
    glEnable(GL_FOG);
    glFogf(GL_FOG_START, 50);
    glFogf(GL_FOG_END, 200);
    glFogi(GL_FOG_MODE, GL_LINEAR);

    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);

    NameBlock::solidMode = true;
    glColor4f(0.25f, 1, 0.25f, lighting ? 0.125f : 0.25f);
    drawBlocks();
    glColorMask(1, 1, 1, 1);
    printGlErrors();

    if (lighting && light && circleMask) {
        glEnable(GL_DEPTH_TEST);
        glColor4f(1, 1, 1, fade * 0.95f);
        glDepthMask(0);
        // Lighting makes the driver transform the boxes by a program of its
        // own, whose depths need not match the solid pass's to the last bit:
        // tested for equality they pass on some lines of pixels and fail on
        // the next, and the faces come out hatched. Pulled a little towards
        // the eye and tested with less-or-equal, every face the solid pass
        // left in front is lit whole, while faces behind it stay hidden.
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-1, -4);
        litPass();
        glDisable(GL_POLYGON_OFFSET_FILL);
        // The outlines are tested against the solid pass's depths as before.
        glDepthFunc(GL_EQUAL);
    }

    printGlErrors();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDisable(GL_LIGHTING);
    glLineWidth(8);
    glColor4f(whiteness, 1, whiteness, fade * 0.125f);

    NameBlock::solidMode = false;
    drawBlocks();
    NameBlock::solidMode = true;

    glDepthFunc(GL_LEQUAL);
    glDepthMask(1);
    return 0;
}

void NamesEffect::resetPattern()
{
    for (auto& b : blocks) {
        const int r = b->rowLabel, c = b->columnLabel;
        b->height = 0.5f * NameBlock::maxHeight;
        if (r < -1 || r > 2 || c < -4 || c > 3)
            b->velocity = b->downSpeed;
        else if (r == 1)
            b->velocity = b->upSpeed;
        else if (r == -1)
            b->velocity = c >= 3 ? b->downSpeed : b->upSpeed;
        else
            b->velocity = c >= 1 ? b->downSpeed : b->upSpeed;
    }
}

void NamesEffect::meltInto(float c)
{
    for (auto& b : blocks)
        b->height = b->height * (1 - c);

    const float keptWidth = NameBlock::blockWidth, keptDepth = NameBlock::blockDepth;
    NameBlock::blockWidth = mapRange(c, 0, 1, keptWidth, 0.5f);
    NameBlock::blockDepth = mapRange(c, 0, 1, keptDepth, 0.5f);

    fade = 1 - 4 * c;
    whiteness = 1 - fade;
    if (fade > 0) {
        glPushMatrix();
        render(0);
        glPopMatrix();
    }

    for (int g = 0; g < 128; ++g)
        for (int j = 0; j < 64; ++j) {
            // The pillar under this grid point; the border row and column of
            // the field, and everything outside it, take pillar 0's height.
            const int l = rows / 2 + g - 64, m = cols / 2 + j - 32;
            const float h = (l > 0 && l < rows && m > 0 && m < cols) ? blocks[l * cols + m]->height
                                                                     : blocks[0]->height;
            const Vec3 base = vecSet(float(j - 32) * NameBlock::blockWidth, h,
                                     float(g - 64) * NameBlock::blockDepth);
            Vec3& p = grid[g * 64 + j];
            if (terrain) {
                const Vec3& target = terrain->point(j, g);
                p = vecSet(base.x + c * (target.x - base.x), base.y + c * (target.y - base.y),
                           base.z + c * (target.z - base.z));
            } else {
                p = base; // nothing to land on: the grid stays on the pillars
            }
        }

    const int n = int(std::floor(mapRange(c, 0, 1, 8, 3)));
    if (n != 0) {
        glLineWidth(float(n));
        glColor4f(c, 1, c, mapRange(c, 0, 1, 0.5f, 0.25f));
        for (int g = 0; g < 128; ++g) {
            glBegin(GL_LINE_STRIP);
            for (int j = 0; j < 64; ++j)
                glVertex3fv(&grid[g * 64 + j].x);
            glEnd();
        }
        for (int j = 0; j < 64; ++j) {
            glBegin(GL_LINE_STRIP);
            for (int g = 0; g < 128; g += 2)
                glVertex3fv(&grid[g * 64 + j].x);
            glEnd();
        }
    }

    NameBlock::blockWidth = keptWidth;
    NameBlock::blockDepth = keptDepth;
}
