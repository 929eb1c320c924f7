// DsdtEffect.h -- the full-screen offset-texture distortion ("SimpleDSDT").
//
// render() copies the picture into a texture and draws it back over the
// whole screen with every pixel displaced by the offset map: stage 0 of a
// texture-shader program reads the (ds, dt) map, stage 1 reads the copy at
// its own coordinates moved by them. Colour, blending and depth are the
// caller's; the quad is drawn with the current colour. Needs a current GL
// context (the texture shaders come from the platform layer).
//
// Built for the 640x480 design it copies the whole picture, whatever its
// size, and its quad is drawn in design pixels.
//
// Scale: one map unit moves a pixel by kDsdtPixelsPerMapUnit (4) design
// pixels (9 picture pixels at 1080 lines): the haze looks the same at any
// size. The shared animated map swings up to ±2π·(1 - damping) units
// about its centre, so the largest shift is about 2.5 px a component at
// damping 0.9 (a shimmer), 13 px at 0.5, 25 px at 0 (a shock wave) and a
// hundred and more for the negative dampings of the tunnel's flashes.
#pragma once

#include "render/CopyScreenTexture.h"
#include "resources/DisplayListHolder.h"
#include "render/Effect.h"

class OffsetMap;

class DsdtEffect : public Effect {
public:
    DsdtEffect(int width, int height);
    ~DsdtEffect() override;

    // Regenerates the map for t and distorts the picture with it.
    int render(float t) override;
    // The same with the map as it stands: for an owner that regenerated it
    // earlier in the frame, while the driver was busy.
    int renderWithCurrentMap();

    // Map units to texture coordinates: (4, 0, 0, 4) texels of a 640x480
    // rectangle copy, times the picture's scale on a larger one; (4/width,
    // 0, 0, 4/height) on a power-of-two one.
    float offsetMatrix[4];
    // Sets offsetMatrix for the copy as it is sized now.
    void updateOffsetMatrix();
    int width, height; // design pixels
    OffsetMap* offsetMap = nullptr; // not owned; the registry sets it
    CopyScreenTexture* screenCopy;
    DisplayListHolder program; // the compiled texture-shader program
    bool rectangle;            // the copy is a rectangle texture
};

// Screen pixels one unit of an offset map moves a pixel by.
constexpr float kDsdtPixelsPerMapUnit = 4.0f;

// The two program texts, for power-of-two and rectangle screen copies.
extern const char* const kDsdtProgram2d;
extern const char* const kDsdtProgramRectangle;
