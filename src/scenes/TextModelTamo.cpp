// TextModelTamo.cpp -- key shapes 1 and 3 push the rows by 20·h, following sin;
// the frame and the floor drawn in immediate mode (a few dozen lines).
#include "scenes/TextModelTamo.h"

#include "model/MathHelpers.h"

#include <GL/gl.h>

#include <algorithm>

namespace {
// Draws the logo's wireframe and three line figures that lie flat in y: the box's outline, a morph
// of that outline into a floor square, and a grid sweeping over the square. drawFloorMorph hands
// over to drawFloorGrid at s = 1, so one rising parameter can drive both. All the drawing stops
// early on an empty model.
const TextModel::KeyShapeRule kRule{false, 0b1010u, 20.0f};
}

TextModelTamo::TextModelTamo(DemoResources* resources) : TextModel(resources, "tamo.3ds", kRule)
{
}

TextModelTamo::TextModelTamo(DemoResources* resources, Lib3dsFile* file)
    : TextModel(resources, file, "tamo.3ds", kRule)
{
}

float TextModelTamo::keyPosition(float x) const
{
    // x = 2.5 gives 1 and x = 5 gives 2; animate wraps whatever falls outside the cycle.
    return mapRange(x, 0, 10, 0, 4);
}

int TextModelTamo::render(float)
{
    if (empty())
        return 0;
    drawWireframe();
    glPushMatrix();
    glScalef(2, 0, 8);
    // The shift reaches the vertices before the scale: a box with z from 0 to 10 moves to -5..5,
    // then stretches to -40..40.
    glTranslatef(0, 0, -(boxMax.z - boxMin.z) / 2);
    if (frameHighlight)
        glColor4f(0, 1, 0, 0.125f);
    glBegin(GL_LINE_LOOP);
    glVertex3f(boxMin.x, 0, boxMin.z);
    glVertex3f(boxMax.x, 0, boxMin.z);
    glVertex3f(boxMax.x, 0, boxMax.z);
    glVertex3f(boxMin.x, 0, boxMax.z);
    glEnd();
    glPopMatrix();
    return 0;
}

void TextModelTamo::drawFloorMorph(float s) const
{
    if (empty())
        return;
    if (s >= 1) {
        drawFloorGrid(s - 1);
        return;
    }
    // Each side slides in a straight line to the square's: from -40, left is at -100 when s = 0.5.
    const float left = boxMin.x + s * (-160 - boxMin.x);
    const float right = boxMax.x + s * (160 - boxMax.x);
    const float nearZ = boxMin.z + s * (-160 - boxMin.z);
    const float farZ = boxMax.z + s * (160 - boxMax.z);
    glPushMatrix();
    glTranslatef(0, 0, lerp(s, -(farZ - nearZ) / 2, 150));
    glTranslatef(0, lerp(s, 0, 13.996f), 0);
    glScalef(lerp(s, 2, 1), 0, lerp(s, 8, 1));
    // The turn acts on the vertices before the uneven scale, so the frame skews on its way. At s =
    // 1 a quarter turn maps the square onto itself, matching drawFloorGrid.
    glRotatef(s * 90, 0, 1, 0);
    glBegin(GL_LINES);
    glVertex3f(left, 0, nearZ);
    glVertex3f(right, 0, nearZ);
    glVertex3f(right, 0, nearZ);
    glVertex3f(right, 0, farZ);
    glVertex3f(right, 0, farZ);
    glVertex3f(left, 0, farZ);
    glVertex3f(left, 0, farZ);
    glVertex3f(left, 0, nearZ);
    glEnd();
    glPopMatrix();
}

void TextModelTamo::drawFloorGrid(float g) const
{
    if (empty())
        return;
    glPushMatrix();
    glTranslatef(0, 13.996f, 150);
    glBegin(GL_LINES);
    glVertex3f(-160, 0, -160);
    glVertex3f(160, 0, -160);
    glVertex3f(160, 0, -160);
    glVertex3f(160, 0, 160);
    glVertex3f(160, 0, 160);
    glVertex3f(-160, 0, 160);
    glVertex3f(-160, 0, 160);
    glVertex3f(-160, 0, -160);
    glEnd();

    const float e = mapRange(std::min(g, 1.0f), 0, 1, -160, 160);
    glBegin(GL_LINES);
    for (int i = 1; i <= 63; ++i) {
        const float x = mapRange(float(i), 0, 64, -160, 160);
        glVertex3f(x, 0, -160);
        glVertex3f(x, 0, e);
    }
    glEnd();
    if (g > 1) {
        // At g = 1.5 these lines reach the middle, f = 0; from g = 2 on they stay at full length.
        const float f = mapRange(std::min(g - 1, 1.0f), 0, 1, -160, 160);
        glBegin(GL_LINES);
        for (int i = 1; i <= 63; ++i) {
            const float z = mapRange(float(i), 0, 64, -160, 160);
            glVertex3f(-160, 0, z);
            glVertex3f(f, 0, z);
        }
        glEnd();
    }
    glPopMatrix();
}
