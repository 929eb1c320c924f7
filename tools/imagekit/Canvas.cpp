// Canvas.cpp -- pixel storage, compositing, blur and 8-bit conversion.
#include "Canvas.h"

#include <algorithm>
#include <cmath>

namespace imagekit {

Color rgb8(int r, int g, int b, int a)
{
    // Values are not clamped here. toBytes() multiplies by 255 and rounds, so a channel given as
    // 60 is stored as about 0.235 and comes out as 60 again.
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

Color scaled(Color c, float factor)
{
    return {c.r * factor, c.g * factor, c.b * factor, c.a};
}

// A negative size becomes 0, which leaves no pixels and makes contains() false for every point.
// The pixel count relies on width_ and height_ being declared before pixels_, since members are
// initialised in declaration order.
Canvas::Canvas(int width, int height, Color fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), pixels_(size_t(width_) * height_, fill)
{
}

void Canvas::clear(Color fill)
{
    std::fill(pixels_.begin(), pixels_.end(), fill);
}

void Canvas::plot(int x, int y, Color c, float coverage, Mode mode)
{
    if (!contains(x, y) || coverage <= 0)
        return;
    Color& p = at(x, y);
    // k is the effective alpha of this one landing. Coverage above 1, which a glowing pen can
    // produce in Add mode, counts as 1 here.
    const float k = std::min(coverage, 1.0f) * c.a;
    if (mode == Mode::Add) {
        // Light is summed without regard to the alpha already there and without an upper limit;
        // only alpha stops at 1.
        p.r += c.r * k;
        p.g += c.g * k;
        p.b += c.b * k;
        p.a = std::min(1.0f, p.a + k);
        return;
    }
    // Straight colours have to be weighted by their alphas and divided by the new alpha. With k =
    // 0.5 over a pixel of alpha 0.5, a is 0.75, so the new colour gets 0.5 / 0.75 = 2/3 and the
    // old one 1/3.
    const float a = k + p.a * (1 - k);
    // Both alphas are zero, so the divisions below would be by zero.
    if (a <= 0) {
        p = {0, 0, 0, 0};
        return;
    }
    p.r = (c.r * k + p.r * p.a * (1 - k)) / a;
    p.g = (c.g * k + p.g * p.a * (1 - k)) / a;
    p.b = (c.b * k + p.b * p.a * (1 - k)) / a;
    // Alpha is stored last because the three lines above still need the old value.
    p.a = a;
}

namespace {

// One pass of a separable blur over premultiplied values, along x or y.
void blurPass(std::vector<Color>& px, int w, int h, const std::vector<float>& kernel, bool alongX)
{
    const int r = int(kernel.size()) / 2;
    const int lines = alongX ? h : w, length = alongX ? w : h;
    // Results are collected here and copied back once the line is done; writing them straight into
    // px would feed blurred pixels into the sums that follow.
    std::vector<Color> line(length);
    for (int l = 0; l < lines; ++l) {
        auto index = [&](int i) { return alongX ? size_t(l) * w + i : size_t(i) * w + l; };
        for (int i = 0; i < length; ++i) {
            Color sum{0, 0, 0, 0};
            for (int k = -r; k <= r; ++k) {
                // Samples past an end repeat the edge pixel, so the full kernel weight is used and
                // borders do not fade.
                const int j = std::clamp(i + k, 0, length - 1);
                const Color& c = px[index(j)];
                const float f = kernel[k + r];
                sum.r += c.r * f;
                sum.g += c.g * f;
                sum.b += c.b * f;
                sum.a += c.a * f;
            }
            line[i] = sum;
        }
        for (int i = 0; i < length; ++i)
            px[index(i)] = line[i];
    }
}

} // namespace

void blur(Canvas& canvas, float radius)
{
    if (radius <= 0 || canvas.width() == 0 || canvas.height() == 0)
        return;
    // Radius 4 gives sigma 2 and r = 6, hence 13 weights reaching three sigma to each side.
    const float sigma = radius / 2;
    const int r = int(std::ceil(sigma * 3));
    std::vector<float> kernel(2 * r + 1);
    float total = 0;
    for (int k = -r; k <= r; ++k)
        total += kernel[k + r] = std::exp(-(k * k) / (2 * sigma * sigma));
    // The weights must sum to 1, or the blur would change the overall brightness.
    for (float& f : kernel)
        f /= total;

    const int w = canvas.width(), h = canvas.height();
    std::vector<Color> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Color c = canvas.at(x, y);
            // Colour is weighted by alpha first, so that transparent pixels do not bleed their
            // hidden colour into visible neighbours.
            px[size_t(y) * w + x] = {c.r * c.a, c.g * c.a, c.b * c.a, c.a};
        }
    blurPass(px, w, h, kernel, true);
    blurPass(px, w, h, kernel, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Color c = px[size_t(y) * w + x];
            // Back to straight colour; an almost zero alpha would blow up the division, so such
            // pixels become fully transparent.
            canvas.at(x, y) = c.a > 1e-6f ? Color{c.r / c.a, c.g / c.a, c.b / c.a, c.a} : Color{0, 0, 0, 0};
        }
}

// The gain scales only the colour. The alpha of src weights the added light in plot() and raises
// the alpha of dst whatever the gain is.
void addCanvas(Canvas& dst, const Canvas& src, float gain)
{
    for (int y = 0; y < std::min(dst.height(), src.height()); ++y)
        for (int x = 0; x < std::min(dst.width(), src.width()); ++x)
            dst.plot(x, y, scaled(src.at(x, y), gain), 1, Mode::Add);
}

void composite(Canvas& dst, const Canvas& src)
{
    for (int y = 0; y < std::min(dst.height(), src.height()); ++y)
        for (int x = 0; x < std::min(dst.width(), src.width()); ++x)
            dst.plot(x, y, src.at(x, y), 1, Mode::Over);
}

std::vector<unsigned char> toBytes(const Canvas& canvas, int channels)
{
    auto byte = [](float v) { return (unsigned char)std::lround(std::clamp(v, 0.0f, 1.0f) * 255); };
    std::vector<unsigned char> out;
    out.reserve(size_t(canvas.width()) * canvas.height() * channels);
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const Color& c = canvas.at(x, y);
            if (channels <= 2) {
                // Grey is taken from the straight colour; alpha does not darken it.
                out.push_back(byte(0.299f * c.r + 0.587f * c.g + 0.114f * c.b));
            } else {
                out.push_back(byte(c.r));
                out.push_back(byte(c.g));
                out.push_back(byte(c.b));
            }
            if (channels == 2 || channels == 4)
                out.push_back(byte(c.a));
        }
    return out;
}

} // namespace imagekit
