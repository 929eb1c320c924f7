// overlays_main.cpp -- draws the line-cube scene's two overlay pictures:
//   linecube-overlays tamo1 <out.png>   the group's name at the lower left,
//                                       camera brackets in the corners
//   linecube-overlays tamo2 <out.png>   the show's name at the upper right,
//                                       a ring scale along the right edge
// The scene adds them over its picture (at most 0.75 of their light), so
// they are glowing marks on black that keep the middle of the picture, where
// the ribbons swirl over their disc, dark. 640 x 480, as the overlay reads
// every PNG. Everything is drawn from fixed numbers: the bytes never change.
#include "ImageKit.h"

#include <cmath>
#include <cstdio>
#include <string>

using namespace imagekit;

namespace {

const Color kGreen = rgb8(70, 255, 130);
const Color kPale = rgb8(190, 255, 210);

// Sharp text over two blurred copies of itself.
void glowText(Canvas& c, const Font& font, float x, float baseline, const std::string& text, Color color,
              float tracking, float halo, float gain)
{
    Canvas layer(c.width(), c.height(), {0, 0, 0, 0});
    font.draw(layer, x, baseline, text, color, Mode::Over, tracking);
    Canvas glow = layer;
    blur(glow, halo);
    addCanvas(c, glow, gain);
    Canvas wide = layer;
    blur(wide, halo * 3);
    addCanvas(c, wide, gain * 0.7f);
    addCanvas(c, layer, 1);
}

// An L-shaped bracket with its corner at (x, y), arms pointing along dx, dy.
void bracket(Canvas& c, float x, float y, float dx, float dy, const Pen& pen)
{
    stroke(c, {{x + dx * 46, y}, {x, y}, {x, y + dy * 34}}, false, pen);
}

Canvas tamo1()
{
    Canvas c(640, 480, {0, 0, 0, 1});
    const Pen pen = glowPen(scaled(kGreen, 0.8f), 1.5f, 4, 0.4f);
    bracket(c, 24, 24, 1, 1, pen);
    bracket(c, 616, 24, -1, 1, pen);
    bracket(c, 24, 456, 1, -1, pen);
    bracket(c, 616, 456, -1, -1, pen);

    Font title(fontPath("DejaVuSans-Bold.ttf"), 64);
    Font small(fontPath("DejaVuSansMono.ttf"), 14);
    glowText(c, title, 52, 404, "TAMO", kGreen, 8, 6, 0.7f);
    line(c, {54, 418}, {300, 418}, glowPen(kGreen, 1.2f, 3, 0.4f));
    glowText(c, small, 56, 438, "LINE  CUBE  //  200 RIBBONS", scaled(kPale, 0.9f), 1, 2.5f, 0.6f);
    glowText(c, small, 520, 48, "CAM 01-04", scaled(kPale, 0.8f), 1, 2.5f, 0.6f);
    return c;
}

Canvas tamo2()
{
    Canvas c(640, 480, {0, 0, 0, 1});
    Font title(fontPath("DejaVuSans-Bold.ttf"), 54);
    Font small(fontPath("DejaVuSansMono.ttf"), 14);
    const float right = 610;
    const std::string name = "QUORVEX";
    glowText(c, title, right - title.measure(name, 6), 78, name, kGreen, 6, 6, 0.7f);
    line(c, {330, 92}, {right, 92}, glowPen(kGreen, 1.2f, 3, 0.4f));
    const std::string caption = "130 BPM  /  RINGS 10  SPOKES 19";
    glowText(c, small, right - small.measure(caption, 1), 112, caption, scaled(kPale, 0.9f), 1, 2.5f, 0.6f);

    // A ring scale down the right edge: ten ticks, one per ring of the disc,
    // and a rose-like loop at its foot.
    const Pen tick = glowPen(scaled(kGreen, 0.7f), 1.2f, 3, 0.35f);
    for (int i = 0; i < 10; ++i) {
        const float y = 170 + i * 24.0f;
        line(c, {right - (i % 5 == 0 ? 26.0f : 14.0f), y}, {right, y}, tick);
    }
    line(c, {right, 164}, {right, 392}, tick);
    std::vector<Point> rose;
    for (int j = 0; j <= 400; ++j) {
        const float a = j * 6.28318f / 400;
        const float r = 34 * std::sin(2 * a);
        rose.push_back({560 + r * std::cos(a), 436 + r * std::sin(a)});
    }
    stroke(c, rose, true, glowPen(scaled(kGreen, 0.6f), 1.2f, 3, 0.35f));
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: linecube-overlays tamo1|tamo2 <output.png>\n");
        return 2;
    }
    const std::string which = argv[1], out = argv[2];
    std::string error;
    bool ok = false;
    if (which == "tamo1")
        ok = writePng(out, tamo1(), PngFormat::Rgb, &error);
    else if (which == "tamo2")
        ok = writePng(out, tamo2(), PngFormat::Rgb, &error);
    else
        error = "linecube-overlays: unknown picture " + which;
    if (!ok) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
