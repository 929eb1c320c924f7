// PBuffer.h -- an off-screen render target with its own GL context.
//
// Rendering switches into it with makeCurrent() and back with
// restoreWindow(); state set inside stays inside (separate contexts), while
// textures and display lists are shared with the window's context when
// created with sharing. Lines drawn in it are scaled as in the picture
// (render/PictureScale.h), so its side should be too: scaledSquare. Built on platform::OffscreenContext. A failure to
// create it or to switch contexts ends the process with exit code -1.
#pragma once

#include "platform/sdl/OffscreenContext.h"

class PBuffer {
public:
    PBuffer(int width, int height); // stores the size; creates nothing
    // A square one that is designSide at 640x480 and scaled with the picture
    // (render::scaledSide); made again at its new size when the picture's
    // size has changed by the time it is made current.
    static PBuffer* scaledSquare(int designSide);
    ~PBuffer();

    void create(bool shareLists);
    void makeCurrent();
    void restoreWindow();
    void release();

    int width, height; // the requested size, then the size it was made with

private:
    platform::OffscreenContext context;
    int designSide = 0; // 0: a fixed size
    bool shareLists = true;
};
