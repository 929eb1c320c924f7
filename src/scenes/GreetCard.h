// GreetCard.h -- one greeting: a quad showing one line of "greets.jpg" that
// flies in over its four beats, from behind the middle of the picture to the
// middle, shrinking and turning from the pass camera's orientation to its own.
//
// Relies on the process-wide state the greets scene sets before each pass:
// passView and passEye, and the greetings texture it loads once.
#pragma once

#include "model/Mat4.h"
#include "model/Vec3.h"
#include "render/Effect.h"

#include <cstdint>

class DemoResources;
class TextureHolder;

// The current pass's view matrix and eye, set by the scene before it draws
// the cards of a pass.
extern Mat4 passView;
extern Vec3 passEye;
// The greetings texture (GL_TEXTURE_2D), shared by all cards; the scene loads
// "greets.jpg" into it. Lives until the process ends.
TextureHolder& greetingsTexture();

// Widths in pixels of the eight lines of the 256 x 256 greetings image; every
// line is 21 pixels high, line i from row 21·i, starting at the left edge.
constexpr int kGreetLines = 8;
constexpr int kGreetLineHeight = 21;
extern const int kGreetLineWidths[kGreetLines];

// Where a card stands a fraction f of the way through its slot.
struct GreetCardPose {
    Mat4 rotation;     // slerp from the pass view's rotation (f = 0) to the orientation (f = 1)
    Vec3 offset;       // (1 - f)·eye: the card is translated by minus this
    float halfWidth;   // lineWidth/3·(1.1 - f); 0 for a line index outside 0..7
    float halfHeight;  // 21/3·(1.1 - f)
};
GreetCardPose greetCardPose(const Mat4& view, const Vec3& eye, const Mat4& orientation, int lineIndex,
                            float f);

class GreetCard : public Effect {
public:
    GreetCard(DemoResources* resources, int lineIndex);

    // f in [0, 1): the part of the card's four-beat slot that has passed.
    // Draws nothing for a line index outside 0..7. Returns 0.
    int render(float f) override;

    std::int32_t lineIndex;     // 0..7: the line of the image it shows
    float alpha = 0;            // the pass's weight, set before each render
    unsigned char additive = 0; // 1: additive blending; 0: turned 180° about X, blending unchanged
    Mat4 orientation;           // the card's own orientation (the identity)
};
