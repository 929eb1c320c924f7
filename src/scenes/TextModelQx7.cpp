// TextModelQx7.cpp -- key shapes 1 to 3 push the rows by 10·h, following cos.
#include "scenes/TextModelQx7.h"

#include <GL/gl.h>

namespace {
const TextModel::KeyShapeRule kRule{true, 0b1110u, 10.0f};
}

TextModelQx7::TextModelQx7(DemoResources* resources) : TextModel(resources, "qx7.3ds", kRule)
{
}

TextModelQx7::TextModelQx7(DemoResources* resources, Lib3dsFile* file)
    : TextModel(resources, file, "qx7.3ds", kRule)
{
}

int TextModelQx7::render(float)
{
    glPushMatrix();
    glRotatef(-30, 0, 1, 0);
    drawWireframe();
    glPopMatrix();
    return 0;
}
