// bug_images_main.cpp -- authors the bugs scene's pictures with the image toolkit:
//   bug-images lasteffect <out.jpg>  the sign the swarm gathers into
//   bug-images tamobugs <out.png>    the 640x480 frame laid over the scene
// Everything is drawn from fixed numbers, so the bytes never change.
#include "ImageKit.h"

#include <cmath>
#include <cstdio>
#include <string>

using namespace imagekit;

namespace {

// The swarm rests on the pixels whose red is 0. The picture spans the field
// the scene maps it to, 70 units along the walk by 30 across, so it is drawn
// at that aspect (4 pixels a unit). The sign, the group's name, is pure green
// on a warm ground: at full quality JPEG keeps a flat green's red at 0 and
// the ground's red far from it. A resting bug treads about two units around
// its point, so the letters are drawn by hand with strokes 4.5 units wide
// and gaps as wide, which the swarm can still draw.
Canvas lastEffect()
{
    const int w = 280, h = 120;
    Canvas c(w, h, rgb8(255, 170, 120));
    Pen pen;
    pen.color = rgb8(0, 255, 0);
    pen.width = 18;
    pen.mode = Mode::Over;
    // Letter boxes 60 wide and 100 high, 12 apart; centre lines inset by 9.
    const float top = 10 + 9, bottom = 110 - 9;
    auto at = [](int letter, float x) { return 2 + letter * 72.0f + x; };
    // T
    stroke(c, {{at(0, 9), top}, {at(0, 51), top}}, false, pen);
    stroke(c, {{at(0, 30), top}, {at(0, 30), bottom}}, false, pen);
    // A
    stroke(c, {{at(1, 9), bottom}, {at(1, 30), top}, {at(1, 51), bottom}}, false, pen);
    stroke(c, {{at(1, 19), 74}, {at(1, 41), 74}}, false, pen);
    // M
    stroke(c, {{at(2, 9), bottom}, {at(2, 9), top}, {at(2, 30), 64}, {at(2, 51), top}, {at(2, 51), bottom}},
           false, pen);
    // O
    std::vector<Point> ring;
    for (int k = 0; k < 48; ++k) {
        const float a = k * 6.2831853f / 48;
        ring.push_back({at(3, 30) + 21 * std::cos(a), 60 + 41 * std::sin(a)});
    }
    stroke(c, ring, true, pen);
    return c;
}

// A few thin marks at the picture's edges, dim because the scene adds the
// picture to the frame at up to 0.75: the swarm in the middle stays free.
Canvas tamoBugs()
{
    Canvas c(640, 480, {0, 0, 0, 1});
    const Color green = rgb8(40, 150, 70);
    const Pen pen = glowPen(green, 1.5f, 4, 0.35f);
    const float m = 24, arm = 46;
    const Point corners[4] = {{m, m}, {640 - m, m}, {640 - m, 480 - m}, {m, 480 - m}};
    for (int i = 0; i < 4; ++i) {
        const float sx = i == 0 || i == 3 ? 1.0f : -1.0f;
        const float sy = i < 2 ? 1.0f : -1.0f;
        const Point p = corners[i];
        stroke(c, {{p.x + sx * arm, p.y}, p, {p.x, p.y + sy * arm}}, false, pen);
    }
    // Ticks along the bottom, like a ruler under the walk.
    for (int k = 0; k <= 24; ++k) {
        const float x = 104 + k * 18.0f;
        const float len = k % 4 == 0 ? 9 : 4;
        line(c, {x, 480 - m - 2}, {x, 480 - m - 2 - len}, glowPen(scaled(green, 0.8f), 1, 2, 0.3f));
    }
    Font title(fontPath("DejaVuSansMono-Bold.ttf"), 17);
    Font small(fontPath("DejaVuSansMono.ttf"), 12);
    Canvas text(640, 480, {0, 0, 0, 0});
    title.draw(text, m + 14, m + 28, "TAMO", rgb8(70, 220, 110), Mode::Over, 4);
    small.draw(text, m + 14, m + 46, "swarm 06", rgb8(50, 170, 90), Mode::Over, 2);
    const std::string name = "QUORVEX";
    const float width = small.measure(name, 3);
    small.draw(text, 640 - m - 14 - width, 480 - m - 16, name, rgb8(50, 170, 90), Mode::Over, 3);
    Canvas glow = text;
    blur(glow, 3);
    addCanvas(c, glow, 0.6f);
    addCanvas(c, text, 1);
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bug-images lasteffect|tamobugs <output>\n");
        return 2;
    }
    const std::string which = argv[1], out = argv[2];
    std::string error;
    bool ok = false;
    if (which == "lasteffect")
        ok = writeJpeg(out, lastEffect(), JpegOptions{100, false, false}, &error);
    else if (which == "tamobugs")
        ok = writePng(out, tamoBugs(), PngFormat::Rgb, &error);
    else
        error = "bug-images: unknown picture " + which;
    if (!ok) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
