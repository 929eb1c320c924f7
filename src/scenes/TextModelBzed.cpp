// TextModelBzed.cpp -- key shapes 1 and 3 push the rows by 5·h, following sin.
#include "scenes/TextModelBzed.h"

#include <GL/gl.h>

namespace {
const TextModel::KeyShapeRule kRule{false, 0b1010u, 5.0f};
}

TextModelBzed::TextModelBzed(DemoResources* resources) : TextModel(resources, "b-zed.3ds", kRule)
{
}

TextModelBzed::TextModelBzed(DemoResources* resources, Lib3dsFile* file)
    : TextModel(resources, file, "b-zed.3ds", kRule)
{
}

int TextModelBzed::render(float)
{
    glPushMatrix();
    glRotatef(20, 0, 1, 0);
    drawWireframe();
    glPopMatrix();
    return 0;
}
