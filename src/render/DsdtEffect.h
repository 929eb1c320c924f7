// DsdtEffect.h -- the full-screen offset-texture distortion ("SimpleDSDT").
//
// render() copies the picture into a texture and draws it back over the
// whole screen with every pixel displaced by the offset map: stage 0 of a
// texture-shader program reads the (ds, dt) map, stage 1 reads the copy at
// its own coordinates moved by them. Colour, blending and depth are the
// caller's; the quad is drawn with the current colour. Needs a current GL
// context (the texture shaders come from the platform layer).
#pragma once

#include "render/CopyScreenTexture.h"
#include "resources/DisplayListHolder.h"
#include "timeline/Effect.h"

class OffsetMap;

class DsdtEffect : public Effect {
public:
    DsdtEffect(int width, int height);
    ~DsdtEffect() override;

    int render(float t) override;

    float offsetMatrix[4]; // (width, 0, 0, height): map units to rectangle texels
    int width, height;
    OffsetMap* offsetMap = nullptr; // not owned; the registry sets it
    CopyScreenTexture* screenCopy;
    DisplayListHolder program; // the compiled texture-shader program
    bool rectangle;            // the copy is a rectangle texture
};

// The two program texts, for power-of-two and rectangle screen copies.
extern const char* const kDsdtProgram2d;
extern const char* const kDsdtProgramRectangle;
