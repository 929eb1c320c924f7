// PBuffer.cpp -- off-screen target on a second shared context.
#include "render/PBuffer.h"

#include <cstdlib>

// Passes calls on to the off-screen context; create() comes before the switches, and the
// destructor calls release() even after an explicit one.
PBuffer::PBuffer(int width, int height) : width(width), height(height) {}

PBuffer::~PBuffer()
{
    release();
}

void PBuffer::create(bool shareLists)
{
    if (!context.create(width, height, shareLists))
        std::exit(-1);
    // Keeps the size actually obtained, which may differ from the request.
    width = context.width();
    height = context.height();
}

void PBuffer::makeCurrent()
{
    if (!context.makeCurrent())
        std::exit(-1);
}

void PBuffer::restoreWindow()
{
    if (!context.restoreWindow())
        std::exit(-1);
}

void PBuffer::release()
{
    context.release();
}
