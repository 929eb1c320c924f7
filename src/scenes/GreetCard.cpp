// GreetCard.cpp -- the card's pose along its slot and its textured quad.
#include "scenes/GreetCard.h"

#include "model/Quat.h"
#include "resources/TextureHolder.h"

#include <GL/gl.h>

// Draws a greeting card as a textured quad whose pose depends on the pass's view and eye and on
// the elapsed fraction of its slot. The scene must set these two globals, and load the texture,
// before cards are rendered.
Mat4 passView = matIdentity();
Vec3 passEye = {0, 0, 0};

const int kGreetLineWidths[kGreetLines] = {75, 150, 105, 165, 90, 150, 180, 75};

TextureHolder& greetingsTexture()
{
    // Never destroyed: the cards draw with it until the process ends, and its
    // name must not be deleted after the GL context is gone.
    static TextureHolder* texture = new TextureHolder(GL_TEXTURE_2D);
    return *texture;
}

GreetCardPose greetCardPose(const Mat4& view, const Vec3& eye, const Mat4& orientation, int lineIndex,
                            float f)
{
    GreetCardPose pose;
    const Quat qv = matrixToQuat(view);
    const Quat qo = matrixToQuat(orientation);
    pose.rotation = quatToMatrix(quatSlerp(qv, qo, f));
    pose.offset = vecScale(eye, 1 - f);
    const int width = lineIndex >= 0 && lineIndex < kGreetLines ? kGreetLineWidths[lineIndex] : 0;
    // The 1.1 leaves a tenth of the size at f = 1 instead of nothing: a 75 pixel line goes from
    // 27.5 down to 2.5.
    pose.halfWidth = float(width) / 3 * (1.1f - f);
    pose.halfHeight = float(kGreetLineHeight) / 3 * (1.1f - f);
    return pose;
}

GreetCard::GreetCard(DemoResources*, int lineIndex) : lineIndex(lineIndex), orientation(matIdentity()) {}

int GreetCard::render(float f)
{
    // Must precede the width lookup below, which has no range check of its own.
    if (lineIndex < 0 || lineIndex >= kGreetLines)
        return 0;
    const GreetCardPose pose = greetCardPose(passView, passEye, orientation, lineIndex, f);
    glPushMatrix();
    glTranslatef(-pose.offset.x, -pose.offset.y, -pose.offset.z);
    glColor4f(1, 1, 1, alpha * 0.75f);

    glEnable(GL_TEXTURE_2D);
    greetingsTexture().bind();
    glMultMatrixf(pose.rotation.m);
    // The additive blend function stays set after render returns. The half turn in the other case
    // negates y, so the line's top row, placed at -h, ends up at +h.
    if (additive)
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    else
        glRotatef(180, 1, 0, 0);

    const float w = pose.halfWidth, h = pose.halfHeight;
    const float right = float(kGreetLineWidths[lineIndex]) / 256;
    const float top = float(kGreetLineHeight * lineIndex) / 256;
    const float bottom = float(kGreetLineHeight * (lineIndex + 1)) / 256;
    glBegin(GL_QUADS);
    glTexCoord2f(0, top);
    glVertex2f(-w, -h);
    glTexCoord2f(right, top);
    glVertex2f(w, -h);
    glTexCoord2f(right, bottom);
    glVertex2f(w, h);
    glTexCoord2f(0, bottom);
    glVertex2f(-w, h);
    glEnd();

    glDisable(GL_TEXTURE_2D);
    glPopMatrix();
    return 0;
}
