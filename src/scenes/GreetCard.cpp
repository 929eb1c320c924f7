// GreetCard.cpp -- the card's pose along its slot and its textured quad.
#include "scenes/GreetCard.h"

#include "model/Quat.h"
#include "resources/TextureHolder.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

const int kGreetLineWidths[kGreetLines] = {75, 150, 105, 165, 90, 150, 180, 75};

TextureHolder& greetingsTexture()
{
    // Never destroyed: the cards draw with it until the process ends, and its
    // name must not be deleted after the GL context is gone.
    static TextureHolder* texture = new TextureHolder(GL_TEXTURE_2D);
    return *texture;
}

Mat4 greetCardStartTurn(int lineIndex)
{
    // Rolled in its own plane (anticlockwise for even lines, clockwise for
    // odd ones) and tipped back about the horizontal by 1 rad: a wide, low
    // card turned so stays on the picture and shows its front.
    const float side = lineIndex % 2 == 0 ? 1.0f : -1.0f;
    const float roll = side * 0.5f, c = std::cos(roll), s = std::sin(roll);
    Mat4 rollZ = matIdentity();
    rollZ.m[0] = c;
    rollZ.m[1] = s;
    rollZ.m[4] = -s;
    rollZ.m[5] = c;
    return matMultiply(rollZ, matRotationX(-1.0f));
}

GreetCardPose greetCardPose(int lineIndex, float f)
{
    GreetCardPose pose;
    const Quat start = matrixToQuat(greetCardStartTurn(lineIndex));
    const Quat facing = matrixToQuat(matIdentity());
    pose.rotation = quatToMatrix(quatSlerp(start, facing, f));
    // The widest line (180 pixels) starts as wide as the picture and ends
    // at half of it; the shortest (75) ends 130 pixels wide.
    pose.distance = 86 - 70 * f;
    const int width = lineIndex >= 0 && lineIndex < kGreetLines ? kGreetLineWidths[lineIndex] : 0;
    pose.halfWidth = float(width) / 3 * (1.1f - f);
    pose.halfHeight = float(kGreetLineHeight) / 3 * (1.1f - f);
    return pose;
}

GreetCard::GreetCard(DemoResources*, int lineIndex) : lineIndex(lineIndex) {}

int GreetCard::render(float f)
{
    if (lineIndex < 0 || lineIndex >= kGreetLines)
        return 0;
    const GreetCardPose pose = greetCardPose(lineIndex, f);
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(0, 0, -pose.distance);
    glMultMatrixf(pose.rotation.m);
    // The image's row 0 is the line's top: upright on the screen, and upright
    // too in a picture that is shown upside down, as the scene's inset is.
    if (!additive)
        glRotatef(180, 1, 0, 0);

    const float w = pose.halfWidth, h = pose.halfHeight;
    const float corners[4][2] = {{-w, -h}, {w, -h}, {w, h}, {-w, h}};
    // The plate: darkens what lies behind the card, a margin of half the
    // line's height around its letters, so rings and lightning do not run
    // through them.
    const float margin = h * 0.5f;
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0, 0, 0, 0.85f * std::min(alpha, 1.0f));
    glBegin(GL_QUADS);
    for (const auto& c : corners)
        glVertex2f(c[0] + (c[0] < 0 ? -margin : margin), c[1] + (c[1] < 0 ? -margin : margin));
    glEnd();

    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4f(1, 1, 1, alpha * 0.9f);
    glEnable(GL_TEXTURE_2D);
    greetingsTexture().bind();
    const float right = float(kGreetLineWidths[lineIndex]) / 256;
    const float top = float(kGreetLineHeight * lineIndex) / 256;
    const float bottom = float(kGreetLineHeight * (lineIndex + 1)) / 256;
    const float uv[4][2] = {{0, top}, {right, top}, {right, bottom}, {0, bottom}};
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; ++k) {
        glTexCoord2f(uv[k][0], uv[k][1]);
        glVertex2f(corners[k][0], corners[k][1]);
    }
    glEnd();
    glDisable(GL_TEXTURE_2D);

    glPopMatrix();
    glPopAttrib();
    return 0;
}
