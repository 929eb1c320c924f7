// DisplayListHolder.cpp -- display-list name ownership.
#include "resources/DisplayListHolder.h"

// Reserves one list name at the first compile, reuses it for later ones and frees it on
// destruction, with `created` guarding each step.
DisplayListHolder::~DisplayListHolder()
{
    if (created) {
        glDeleteLists(name, 1);
        created = false;
    }
}

void DisplayListHolder::beginCompile()
{
    if (!created) {
        name = glGenLists(1);
        created = true;
    }
    glNewList(name, GL_COMPILE);
}

void DisplayListHolder::endCompile()
{
    // Only here does GL replace the list's earlier contents with the newly recorded calls.
    glEndList();
}

void DisplayListHolder::draw() const
{
    if (created)
        glCallList(name);
}
