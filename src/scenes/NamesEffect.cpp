// NamesEffect.cpp -- pillar motion and drawing, the lit pass, the reset
// pattern and the melt into the terrain.
#include "scenes/NamesEffect.h"

#include "model/MathHelpers.h"
#include "model/Random.h"
#include "platform/glext/NvidiaGl.h"
#include "render/PBuffer.h"
#include "render/ShadowLight.h"
#include "registry/DemoResources.h"
#include "resources/TextureHolder.h"
#include "scenes/FractalTerrain.h"
#include "scenes/GlErrors.h"
#include "render/PictureScale.h"

#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {
// Process-wide: the names time of the last advance and the light's angle.
float previousAdvance = 0;
float lightAngle = 0;
} // namespace

namespace {

// The five outline loops of a box of half-width x, half-depth z and height
// h standing on its own origin: front, back, left, right sides and the top.
using OutlineLoops = std::array<std::array<std::array<float, 3>, 4>, 5>;

OutlineLoops outlineLoops(float x, float z, float h)
{
    return {{
        {{{-x, 0, -z}, {x, 0, -z}, {x, h, -z}, {-x, h, -z}}},
        {{{-x, h, z}, {x, h, z}, {x, 0, z}, {-x, 0, z}}},
        {{{-x, 0, -z}, {-x, 0, z}, {-x, h, z}, {-x, h, -z}}},
        {{{x, h, -z}, {x, h, z}, {x, 0, z}, {x, 0, -z}}},
        {{{-x, h, z}, {x, h, z}, {x, h, -z}, {-x, h, -z}}},
    }};
}

} // namespace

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

    for (const auto& loop : outlineLoops(0.5f * blockWidth, 0.5f * blockDepth, h)) {
        glBegin(GL_LINE_LOOP);
        for (const auto& v : loop)
            glVertex3fv(v.data());
        glEnd();
    }
    return 0;
}

namespace {

// The texel whose 2 x 2 bilinear neighbourhood is pure white, as the names
// image decodes: faces drawn "untextured" in an otherwise textured batch
// sample it, and modulating by exactly 1 changes no bit of their colour.
struct WhiteTexel {
    bool found = false;
    GLfloat s = 0, t = 0;
};

WhiteTexel findWhiteTexel()
{
    WhiteTexel white;
    if (!NameBlock::namesImage().created)
        return white;
    NameBlock::namesImage().bind();
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE_NV, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE_NV, 0, GL_TEXTURE_HEIGHT, &h);
    if (w < 2 || h < 2)
        return white;
    std::vector<unsigned char> rgb(size_t(w) * h * 3);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glGetTexImage(GL_TEXTURE_RECTANGLE_NV, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glPopClientAttrib();
    auto isWhite = [&](int x, int y) {
        const unsigned char* p = &rgb[(size_t(y) * w + x) * 3];
        return p[0] == 255 && p[1] == 255 && p[2] == 255;
    };
    // The tiles' own last corner first: that is where the immediate drawing
    // left the current coordinates, and it is white in the show's image.
    if (w > 255 && h > 144 && isWhite(254, 143) && isWhite(255, 143) && isWhite(254, 144) &&
        isWhite(255, 144)) {
        white.found = true;
        white.s = 255;
        white.t = 144;
        return white;
    }
    for (int y = 0; y + 1 < h; ++y)
        for (int x = 0; x + 1 < w; ++x)
            if (isWhite(x, y) && isWhite(x + 1, y) && isWhite(x, y + 1) && isWhite(x + 1, y + 1)) {
                white.found = true;
                white.s = GLfloat(x + 1);
                white.t = GLfloat(y + 1);
                return white;
            }
    return white;
}

constexpr int kFloatsPerFace = 8;     // position, normal, texture coordinates
constexpr int kFaceVertices = 20;     // four sides and the top, as quads
constexpr int kLineVertices = 40;     // five loops of four segments

} // namespace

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
    for (auto& b : blocks)
        if (b->carriesTile())
            tileBlocks.push_back(b.get());
    const WhiteTexel white = findWhiteTexel();
    whiteFound = white.found;
    whiteS = white.s;
    whiteT = white.t;
}

NamesEffect::~NamesEffect() = default;

void NamesEffect::buildArrays()
{
    const int count = rows * cols;
    bool same = builtWidth == NameBlock::blockWidth && builtDepth == NameBlock::blockDepth &&
                int(builtHeights.size()) == count;
    for (int i = 0; same && i < count; ++i)
        same = builtHeights[i] == blocks[i]->height;
    if (same)
        return;
    builtWidth = NameBlock::blockWidth;
    builtDepth = NameBlock::blockDepth;
    builtHeights.resize(count);
    faces.resize(size_t(count) * kFaceVertices * kFloatsPerFace);
    worldFaces.resize(faces.size());
    lines.resize(size_t(count) * kLineVertices * 3);
    tileTops.clear();

    const float w = NameBlock::blockWidth, d = NameBlock::blockDepth;
    GLfloat* f = faces.data();
    GLfloat* l = lines.data();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const NameBlock& b = *blocks[r * cols + c];
            builtHeights[r * cols + c] = b.height;
            // Where the immediate drawing translated to: x = (c - 7)·w, z = (r - 8)·d.
            const float x0 = float(cols / -2) * w + float(c + 1) * w;
            const float z0 = d * float(rows / -2 + r);
            const float h = b.height;
            const float X = 0.4761905f * w, Z = 0.4761905f * d;
            GLfloat* blockStart = f;
            auto vertex = [&](float x, float y, float z, float nx, float ny, float nz) {
                f[0] = x;
                f[1] = y;
                f[2] = z;
                f[3] = nx;
                f[4] = ny;
                f[5] = nz;
                f[6] = f[7] = 0; // texture coordinates: set per pass
                f += kFloatsPerFace;
            };
            vertex(-X, 0, -Z, 0, 0, 1);
            vertex(X, 0, -Z, 0, 0, 1);
            vertex(X, h, -Z, 0, 0, 1);
            vertex(-X, h, -Z, 0, 0, 1);
            vertex(-X, h, Z, 0, 0, -1);
            vertex(X, h, Z, 0, 0, -1);
            vertex(X, 0, Z, 0, 0, -1);
            vertex(-X, 0, Z, 0, 0, -1);
            vertex(-X, 0, -Z, -1, 0, 0);
            vertex(-X, 0, Z, -1, 0, 0);
            vertex(-X, h, Z, -1, 0, 0);
            vertex(-X, h, -Z, -1, 0, 0);
            vertex(X, h, -Z, 1, 0, 0);
            vertex(X, h, Z, 1, 0, 0);
            vertex(X, 0, Z, 1, 0, 0);
            vertex(X, 0, -Z, 1, 0, 0);
            if (b.carriesTile()) {
                const int first = int((f - faces.data()) / kFloatsPerFace);
                tileTops.push_back(first);
            }
            vertex(-X, h, Z, 0, 1, 0);
            vertex(X, h, Z, 0, 1, 0);
            vertex(X, h, -Z, 0, 1, 0);
            vertex(-X, h, -Z, 0, 1, 0);

            // The same faces placed in the field, for the passes that need no
            // bit-exact match with the per-pillar matrices (see drawBlocks).
            GLfloat* world = worldFaces.data() + (blockStart - faces.data());
            for (GLfloat* v = blockStart; v < f; v += kFloatsPerFace, world += kFloatsPerFace) {
                std::copy(v, v + kFloatsPerFace, world);
                world[0] = x0 + v[0];
                world[2] = z0 + v[2];
            }

            // Each loop as its four segments, in the loop's own order.
            for (const auto& loop : outlineLoops(0.5f * w, 0.5f * d, h))
                for (int k = 0; k < 4; ++k)
                    for (int e = 0; e < 2; ++e) {
                        const float* v = loop[(k + e) % 4].data();
                        l[0] = v[0];
                        l[1] = v[1];
                        l[2] = v[2];
                        l += 3;
                    }
        }
    coordinatesBuilt = false;
}

void NamesEffect::setFaceTextureCoordinates(GLfloat s0, GLfloat t0)
{
    if (coordinatesBuilt && builtS == s0 && builtT == t0)
        return;
    coordinatesBuilt = true;
    builtS = s0;
    builtT = t0;
    const int vertices = int(faces.size() / kFloatsPerFace);
    const int firstTile = tileTops.empty() ? vertices : tileTops.front();
    GLfloat* f = faces.data();
    GLfloat* g = worldFaces.data();
    for (int v = 0; v < vertices; ++v, f += kFloatsPerFace, g += kFloatsPerFace) {
        // Before the first tile the immediate drawing still had the image
        // enabled and sampled it at the coordinates it found; after it, only
        // tiles are textured.
        g[6] = f[6] = v < firstTile ? s0 : whiteS;
        g[7] = f[7] = v < firstTile ? t0 : whiteT;
    }
    for (size_t i = 0; i < tileTops.size(); ++i) {
        const NameBlock& b = *tileBlocks[i];
        const float c = float(b.columnLabel), r = float(b.rowLabel);
        const GLfloat st[4][2] = {{32 * c + 127, 48 * r + 96},
                                  {32 * c + 159, 48 * r + 96},
                                  {32 * c + 159, 48 * r + 48},
                                  {32 * c + 127, 48 * r + 48}};
        GLfloat* top = faces.data() + size_t(tileTops[i]) * kFloatsPerFace;
        GLfloat* placed = worldFaces.data() + size_t(tileTops[i]) * kFloatsPerFace;
        for (int k = 0; k < 4; ++k, top += kFloatsPerFace, placed += kFloatsPerFace) {
            placed[6] = top[6] = st[k][0];
            placed[7] = top[7] = st[k][1];
        }
    }
}

void NamesEffect::pointAtFaces(bool textured, bool placed)
{
    const GLfloat* array = placed ? worldFaces.data() : faces.data();
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, kFloatsPerFace * sizeof(GLfloat), array);
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, kFloatsPerFace * sizeof(GLfloat), array + 3);
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
    if (textured) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, kFloatsPerFace * sizeof(GLfloat), array + 6);
    } else {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
}

void NamesEffect::releaseArrays()
{
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// What the immediate drawing left current: the last normal it gave (a top's)
// and, when it drew tiles, the last tile's last texture coordinates.
void NamesEffect::leaveCurrentAsDrawn(bool textured)
{
    glNormal3f(0, 1, 0);
    if (textured && !tileBlocks.empty()) {
        const NameBlock& b = *tileBlocks.back();
        glTexCoord2f(32 * float(b.columnLabel) + 127, 48 * float(b.rowLabel) + 48);
    }
}

// Each pillar's vertices under its own translation, built up along the row
// exactly as the immediate drawing did: the solid and outline passes must
// reach the same depths to the last bit, because the outlines are tested
// for equality against the solid pass's depths.
void NamesEffect::drawPerPillar(GLenum mode, int verticesPerPillar, int first, int count)
{
    const float w = NameBlock::blockWidth, d = NameBlock::blockDepth;
    for (int r = 0; r < rows; ++r) {
        glPushMatrix();
        glTranslatef(float(cols / -2) * w, 0, d * float(rows / -2 + r));
        for (int c = 0; c < cols; ++c) {
            glTranslatef(w, 0, 0);
            glDrawArrays(mode, (r * cols + c) * verticesPerPillar + first, count);
        }
        printGlErrors();
        glPopMatrix();
    }
}

void NamesEffect::drawBlocks()
{
    buildArrays();
    printGlErrors();
    const int vertices = int(faces.size() / kFloatsPerFace);
    if (!NameBlock::solidMode) {
        // Outlines: the image stays enabled at the current coordinates.
        if (NameBlock::texturedTops) {
            NameBlock::namesImage().bind();
            glEnable(GL_TEXTURE_RECTANGLE_NV);
        }
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, lines.data());
        drawPerPillar(GL_LINES, kLineVertices, 0, kLineVertices);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisable(GL_TEXTURE_RECTANGLE_NV);
        return;
    }
    if (!NameBlock::texturedTops) {
        // Depth only (the shadow map): no texture at all, and the lookups
        // compare against it with a bias, so the placed faces go at once.
        pointAtFaces(false, true);
        glDrawArrays(GL_QUADS, 0, vertices);
        releaseArrays();
        glDisable(GL_TEXTURE_RECTANGLE_NV);
        leaveCurrentAsDrawn(false);
        printGlErrors();
        return;
    }
    // Boxes in the order the pass blends them, the image on and off as the
    // immediate drawing had it. (Sampling a white texel instead of switching
    // would save the switches but costs the rasterizers more than it saves.)
    GLfloat current[4] = {0, 0, 0, 1};
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, current);
    NameBlock::namesImage().bind();
    glEnable(GL_TEXTURE_RECTANGLE_NV);
    drawFacesSwitchingTexture(current[0], current[1]);
    releaseArrays();
    glDisable(GL_TEXTURE_RECTANGLE_NV);
    leaveCurrentAsDrawn(true);
}

// Without a white texel: pillar by pillar, the image switched on for the
// tiles and off after the first one, as the immediate drawing did.
void NamesEffect::drawFacesSwitchingTexture(GLfloat s0, GLfloat t0)
{
    setFaceTextureCoordinates(s0, t0);
    pointAtFaces(true, false);
    const float w = NameBlock::blockWidth, d = NameBlock::blockDepth;
    for (int r = 0; r < rows; ++r) {
        glPushMatrix();
        glTranslatef(float(cols / -2) * w, 0, d * float(rows / -2 + r));
        for (int c = 0; c < cols; ++c) {
            glTranslatef(w, 0, 0);
            const int first = (r * cols + c) * kFaceVertices;
            if (blocks[r * cols + c]->carriesTile()) {
                glDrawArrays(GL_QUADS, first, kFaceVertices - 4);
                glEnable(GL_TEXTURE_RECTANGLE_NV);
                glDrawArrays(GL_QUADS, first + kFaceVertices - 4, 4);
                glDisable(GL_TEXTURE_RECTANGLE_NV);
            } else {
                glDrawArrays(GL_QUADS, first, kFaceVertices);
            }
        }
        printGlErrors();
        glPopMatrix();
    }
}

// The lit pass adds light without writing depth, so the order of its faces
// does not matter: every face that is not a tile in one batch without the
// image (the faces the immediate drawing textured sampled white: the same),
// then the tiles with it.
void NamesEffect::drawLitBlocks()
{
    buildArrays();
    printGlErrors();
    const int vertices = int(faces.size() / kFloatsPerFace);
    GLfloat current[4] = {0, 0, 0, 1};
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, current);
    if (!whiteFound || current[0] != whiteS || current[1] != whiteT) {
        NameBlock::namesImage().bind();
        glEnable(GL_TEXTURE_RECTANGLE_NV);
        drawFacesSwitchingTexture(current[0], current[1]);
    } else {
        // Faces wholly outside the spot's disc get black from the circle
        // mask; when black adds nothing, they are left out.
        const bool cull = skipOutsideSpot && blackAddsNothing();
        litFirsts.clear();
        litCounts.clear();
        tileFirsts.clear();
        tileCounts.clear();
        size_t nextTile = 0;
        for (int v = 0; v < vertices; v += 4) {
            const bool tile = nextTile < tileTops.size() && tileTops[nextTile] == v;
            nextTile += tile;
            if (cull && outsideSpot(worldFaces.data() + size_t(v) * kFloatsPerFace))
                continue;
            std::vector<GLint>& firsts = tile ? tileFirsts : litFirsts;
            std::vector<GLsizei>& counts = tile ? tileCounts : litCounts;
            if (!firsts.empty() && firsts.back() + counts.back() == v) {
                counts.back() += 4;
            } else {
                firsts.push_back(v);
                counts.push_back(4);
            }
        }
        pointAtFaces(false, true);
        glDisable(GL_TEXTURE_RECTANGLE_NV);
        if (!litFirsts.empty())
            glMultiDrawArrays(GL_QUADS, litFirsts.data(), litCounts.data(), GLsizei(litFirsts.size()));
        setFaceTextureCoordinates(whiteS, whiteT);
        pointAtFaces(true, true);
        NameBlock::namesImage().bind();
        glEnable(GL_TEXTURE_RECTANGLE_NV);
        if (!tileFirsts.empty())
            glMultiDrawArrays(GL_QUADS, tileFirsts.data(), tileCounts.data(), GLsizei(tileFirsts.size()));
    }
    releaseArrays();
    glDisable(GL_TEXTURE_RECTANGLE_NV);
    leaveCurrentAsDrawn(true);
    printGlErrors();
}

// A fragment of the lit pass whose mask lookup is black is black (the mask
// multiplies everything): with black fog and light added by its alpha, it
// changes no colour (only the unseen destination alpha).
bool NamesEffect::blackAddsNothing() const
{
    GLint source = 0, destination = 0, equation = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    glGetIntegerv(GL_BLEND_EQUATION, &equation);
    GLfloat fog[4] = {1, 1, 1, 1};
    glGetFloatv(GL_FOG_COLOR, fog);
    const bool fogBlack = !glIsEnabled(GL_FOG) || (fog[0] == 0 && fog[1] == 0 && fog[2] == 0);
    return circleMask && circleMask->target == GL_TEXTURE_2D && glIsEnabled(GL_BLEND) &&
           source == GL_SRC_ALPHA && destination == GL_ONE && equation == GL_FUNC_ADD && fogBlack;
}

// The circle mask is a white disc of radius 255 texels about the middle of
// its 512 texels, black around it to the edge (clamped beyond). A quad in
// front of the light whose projection keeps more than 259 texels from the
// middle samples black texels only, through the 2 x 2 filter and all.
bool NamesEffect::outsideSpot(const GLfloat* quad) const
{
    const float* v = light->view;
    const float f = 1.0f / std::tan(light->fov * 3.14159265f / 360.0f);
    float px[4], py[4];
    for (int k = 0; k < 4; ++k) {
        const GLfloat* p = quad + k * kFloatsPerFace;
        const float ex = v[0] * p[0] + v[4] * p[1] + v[8] * p[2] + v[12];
        const float ey = v[1] * p[0] + v[5] * p[1] + v[9] * p[2] + v[13];
        const float ez = v[2] * p[0] + v[6] * p[1] + v[10] * p[2] + v[14];
        if (-ez < 1e-3f)
            return false; // at or behind the light: not decided here
        // Offsets from the mask's middle, in its texture coordinates.
        px[k] = 0.5f * f * ex / -ez;
        py[k] = 0.5f * f * ey / -ez;
    }
    const float reach = 259.0f / 512.0f;
    // The middle inside the (convex) quad: not outside.
    bool positive = false, negative = false;
    float nearest = 1e30f;
    for (int k = 0; k < 4; ++k) {
        const int n = (k + 1) % 4;
        const float ex = px[n] - px[k], ey = py[n] - py[k];
        const float side = ex * -py[k] - ey * -px[k];
        positive |= side > 0;
        negative |= side < 0;
        const float length2 = ex * ex + ey * ey;
        float u = length2 > 0 ? -(px[k] * ex + py[k] * ey) / length2 : 0;
        u = std::min(1.0f, std::max(0.0f, u));
        const float dx = px[k] + u * ex, dy = py[k] + u * ey;
        nearest = std::min(nearest, dx * dx + dy * dy);
    }
    if (!(positive && negative))
        return false;
    return nearest > reach * reach;
}

void NamesEffect::advance(float f)
{
    float dt = f - previousAdvance;
    if (std::fabs(dt) > 1)
        dt = 0;
    previousAdvance = f;
    for (auto& b : blocks)
        b->step(dt);

    if (!lighting || !light)
        return;
    lightAngle += dt;
    drawShadowMap();
}

void NamesEffect::drawShadowMap()
{
    if (!lighting || !light)
        return;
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
    light->beginDepthTexturePass();
    // Depth only: with colour writes off the tiles' texture changes nothing,
    // so the casters are drawn untextured. (Leaving out the sides turned
    // away from the light would save a third of this pass, but moves the
    // filtered shadow edges by a texel here and there.)
    NameBlock::texturedTops = false;
    drawBlocks();
    NameBlock::texturedTops = true;
    light->endDepthTexturePass();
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
    drawLitBlocks();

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
    // Each pass goes to the driver's threads as soon as it is given, so they
    // draw it while the next one is set up. (Flushing inside a pass as well
    // measured slower at 15 threads: every flush ends in a barrier of all
    // the driver's threads.)
    glFlush();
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
        glFlush();
        glDisable(GL_POLYGON_OFFSET_FILL);
        // The outlines are tested against the solid pass's depths as before.
        glDepthFunc(GL_EQUAL);
    }

    printGlErrors();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDisable(GL_LIGHTING);
    render::setLineWidth(8);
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

    // The lines thin from 8 pixels to 1 as the grid lands: at the end they are
    // drawn as the bugs scene draws its terrain (width 1, white at 0.25), so
    // the picture does not dim or thin when that scene takes over.
    const int n = int(std::floor(mapRange(c, 0, 1, 8, 1)));
    if (n != 0) {
        render::setLineWidth(float(n));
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
