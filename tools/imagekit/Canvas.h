// Canvas.h -- the image toolkit's picture: floating-point RGBA pixels.
//
// Colours are straight (not premultiplied) RGBA with channels nominally in
// 0..1; light added past 1 saturates only when the canvas is written out, so
// glows stacked on top of each other stay smooth. Pixel (0, 0) is the top
// left; pixel centres sit at (x + 0.5, y + 0.5).
#pragma once

#include <cstddef>
#include <vector>

namespace imagekit {

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
};

// 0..255 per channel, handy for palettes written as hex; alpha 0..255.
Color rgb8(int r, int g, int b, int a = 255);
// The same colour with its channels scaled (alpha kept).
Color scaled(Color c, float factor);

// How a coloured coverage lands on a pixel.
enum class Mode {
    Add,  // light: rgb += colour × alpha × coverage; alpha grows towards 1
    Over, // paint: ordinary "over" compositing with colour alpha × coverage
};

class Canvas {
public:
    Canvas(int width, int height, Color fill = {0, 0, 0, 1});

    int width() const { return width_; }
    int height() const { return height_; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    // Direct access; (x, y) must be inside.
    Color& at(int x, int y) { return pixels_[std::size_t(y) * width_ + x]; }
    const Color& at(int x, int y) const { return pixels_[std::size_t(y) * width_ + x]; }

    void clear(Color fill);
    // Lands `color` with coverage 0..1 on one pixel; outside pixels are ignored.
    void plot(int x, int y, Color color, float coverage, Mode mode);

private:
    int width_, height_;
    std::vector<Color> pixels_;
};

// Gaussian blur of every channel (alpha-weighted), radius ≈ 2 σ in pixels.
void blur(Canvas& canvas, float radius);
// Adds src × gain onto dst as light (same size; extra pixels ignored).
void addCanvas(Canvas& dst, const Canvas& src, float gain = 1);
// Paints src over dst with src's alpha.
void composite(Canvas& dst, const Canvas& src);

// 8-bit samples, rows top first: channels 1 (grey, Rec. 601 luma), 2 (grey and
// alpha), 3 (RGB) or 4 (RGBA). Each channel is clamped to 0..1 and rounded,
// so a channel set to v/255 comes out as v exactly.
std::vector<unsigned char> toBytes(const Canvas& canvas, int channels);

} // namespace imagekit
