// PBuffer.cpp -- off-screen target on a second shared context.
#include "render/PBuffer.h"

#include "render/PictureScale.h"

#include <cstdlib>

// Holds an off-screen context whose size is either fixed or follows the picture. The constructor
// only records the size; create() makes the context, and makeCurrent() first makes a scaled one
// again when its side is out of date.
PBuffer::PBuffer(int width, int height) : width(width), height(height) {}

PBuffer* PBuffer::scaledSquare(int designSide)
{
    const int side = render::scaledSide(designSide);
    PBuffer* pbuffer = new PBuffer(side, side);
    pbuffer->designSide = designSide;
    return pbuffer;
}

PBuffer::~PBuffer()
{
    release();
}

void PBuffer::create(bool shareLists)
{
    // Kept so that makeCurrent() can make the context again with the same sharing.
    this->shareLists = shareLists;
    if (!context.create(width, height, shareLists))
        std::exit(-1);
    width = context.width();
    height = context.height();
}

void PBuffer::makeCurrent()
{
    if (designSide > 0) {
        const int side = render::scaledSide(designSide);
        if (side != width || side != height) {
            width = height = side;
            create(shareLists);
        }
    }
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
