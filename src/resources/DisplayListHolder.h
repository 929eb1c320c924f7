// DisplayListHolder.h -- owns one GL display list: compiled once, drawn often.
//
// Needs a current GL context for every call except construction; a holder
// that never compiled touches no GL state, not even when destroyed.
#pragma once

#include <GL/gl.h>

class DisplayListHolder {
public:
    DisplayListHolder() = default;
    ~DisplayListHolder();
    DisplayListHolder(const DisplayListHolder&) = delete;
    DisplayListHolder& operator=(const DisplayListHolder&) = delete;

    // Starts recording (glNewList with GL_COMPILE), generating the list name
    // the first time; the GL calls up to endCompile() go into the list.
    // Compiling again replaces the contents under the same name.
    void beginCompile();
    void endCompile();

    // Calls the list when it has been created; does nothing otherwise.
    void draw() const;

    bool created = false;
    GLuint name = 0; // valid while created
};
