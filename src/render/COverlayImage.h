// COverlayImage.h -- one image drawn as a screen-aligned quad (the TV mask
// the show multiplies over every frame).
//
// Loads a "jpg" (any size; the size rule picks the target) or "png" member
// (taken to be 640x480) from the data store. render() draws the quad in an
// orthographic projection over screenWidth × screenHeight and changes no
// colour, blending or depth state: the caller sets those.
#pragma once

#include "render/Effect.h"

#include <GL/gl.h>

class DataStore;

class COverlayImage : public Effect {
public:
    COverlayImage(const char* fileName, DataStore* resources);
    ~COverlayImage() override;

    int render(float t) override;

    GLuint name = 0;
    int width = 0, height = 0;
    GLenum target = GL_TEXTURE_2D;
    int x = 0, y = 0; // lower-left corner of the quad
    int screenWidth = 640, screenHeight = 480;
    float uStart = 0, vStart = 0, uSize = 1, vSize = 1; // texture window of a 2D target
};
