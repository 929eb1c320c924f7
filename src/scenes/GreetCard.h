// GreetCard.h -- one greeting: a quad showing one line of "greets.jpg" that
// flies in over its four beats towards the middle of the picture, shrinking
// and turning to face the viewer, over a dark plate that keeps its letters
// readable whatever flashes behind it.
//
// Relies on the greetings texture the greets scene loads once.
#pragma once

#include "model/Mat4.h"
#include "model/Vec3.h"
#include "render/Effect.h"

#include <cstdint>

class DemoResources;
class TextureHolder;

// The greetings texture (GL_TEXTURE_2D), shared by all cards; the scene loads
// "greets.jpg" into it. Lives until the process ends.
TextureHolder& greetingsTexture();

// Widths in pixels of the eight lines of the 256 x 256 greetings image; every
// line is 21 pixels high, line i from row 21·i, starting at the left edge.
constexpr int kGreetLines = 8;
constexpr int kGreetLineHeight = 21;
extern const int kGreetLineWidths[kGreetLines];

// Where a card stands a fraction f of the way through its slot, in the
// camera's own frame (x right, y up, looking down -z). Every camera pass of
// the scene sees the card at the same place on the picture, so the passes'
// copies of it coincide instead of overlapping at different angles, and it
// always shows its front: it comes in rolled by 0.5 rad in its own plane
// (anticlockwise for even lines, clockwise for odd ones) and tipped back by
// 1 rad, and turns to face the viewer as it flies in.
struct GreetCardPose {
    Mat4 rotation;     // slerp from the card's turned start (f = 0) to facing the viewer (f = 1)
    float distance;    // from the camera: 86 units at f = 0 to 16 at f = 1
    float halfWidth;   // lineWidth/3·(1.1 - f); 0 for a line index outside 0..7
    float halfHeight;  // 21/3·(1.1 - f)
};
GreetCardPose greetCardPose(int lineIndex, float f);
// The turn a card starts its slot with (the rotation of greetCardPose at f = 0).
Mat4 greetCardStartTurn(int lineIndex);

class GreetCard : public Effect {
public:
    GreetCard(DemoResources* resources, int lineIndex);

    // f in [0, 1): the part of the card's four-beat slot that has passed.
    // Replaces the model-view matrix by the card's pose in the camera's frame
    // (and restores it): a dark plate, then the line additively. Draws
    // nothing for a line index outside 0..7. Returns 0.
    int render(float f) override;

    std::int32_t lineIndex;     // 0..7: the line of the image it shows
    float alpha = 0;            // brightness, set before each render
    unsigned char additive = 0; // 1: as drawn into a picture shown upside down (the scene's
                                // inset); 0: upright on the screen
};
