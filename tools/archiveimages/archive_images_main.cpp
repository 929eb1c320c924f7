// archive_images_main.cpp -- authors the archive's own pictures with the image toolkit:
//   archive-images tamoload <out.png>    the 640x480 loading picture
//   archive-images gz <out.jpg>          a small picture no scene reads
//   archive-images tamosquare <out.png>  a small picture no scene reads
// Everything is drawn from fixed numbers, so the bytes never change.
#include "ImageKit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

using namespace imagekit;

namespace {

const Color kGreen = rgb8(70, 255, 130);
const Color kDeepGreen = rgb8(20, 170, 80);

// The loading bar is drawn over the picture at x 101..507, y 221..240; the
// picture keeps that strip dark and frames it.
constexpr float kBarLeft = 101, kBarRight = 508, kBarTop = 221, kBarBottom = 241;
constexpr float kCentreX = (kBarLeft + kBarRight) / 2;

// Perspective floor below the bar: lines running to a vanishing point on the
// horizon, and cross lines closing in towards it.
void drawFloor(Canvas& c)
{
    const float horizon = 300, vanishX = kCentreX;
    Canvas layer(c.width(), c.height(), {0, 0, 0, 0});
    Pen pen = glowPen(kDeepGreen, 1.0f, 3.5f, 0.35f);
    for (int i = -14; i <= 14; ++i) {
        const float bottomX = vanishX + i * 70.0f;
        // Start a little below the horizon so the lines do not pile up there.
        const float t = 0.1f;
        line(layer, {vanishX + (bottomX - vanishX) * t, horizon + (480 - horizon) * t}, {bottomX, 480}, pen);
    }
    for (int k = 1; k <= 9; ++k) {
        const float depth = k / 9.0f;
        const float y = horizon + (480 - horizon) * depth * depth;
        Pen cross = pen;
        cross.color = scaled(kDeepGreen, 0.3f + 0.6f * depth);
        line(layer, {0, y}, {640, y}, cross);
    }
    // Fade towards the horizon so the far lines do not melt into a blob.
    for (int y = 0; y < layer.height(); ++y) {
        const float depth = std::clamp((y - horizon) / (480 - horizon), 0.0f, 1.0f);
        const float fade = 0.15f + 0.85f * std::pow(depth, 0.8f);
        for (int x = 0; x < layer.width(); ++x)
            layer.at(x, y) = scaled(layer.at(x, y), fade);
    }
    addCanvas(c, layer);
}

// A rolling wireframe ridge on the horizon, like the show's fractal terrain.
void drawRidge(Canvas& c)
{
    std::vector<Point> ridge;
    for (int x = -10; x <= 650; x += 10) {
        const float u = x / 640.0f;
        const float h = 22 * std::sin(u * 9.1f + 0.7f) + 13 * std::sin(u * 23.7f + 2.1f) + 6 * std::sin(u * 57.3f);
        const float fall = 1 - std::exp(-std::pow((x - kCentreX) / 150.0f, 2)); // lower in the middle
        ridge.push_back({float(x), 300 - std::fabs(h) * fall - 6});
    }
    stroke(c, ridge, false, glowPen(scaled(kGreen, 0.7f), 1.2f, 4, 0.4f));
}

// A wireframe cube seen at an angle, floating above the title's right.
void drawCube(Canvas& c, Point centre, float size, float yaw, float pitch, Pen pen)
{
    float v[8][3];
    for (int i = 0; i < 8; ++i) {
        float x = (i & 1 ? 1 : -1) * size, y = (i & 2 ? 1 : -1) * size, z = (i & 4 ? 1 : -1) * size;
        float x1 = x * std::cos(yaw) + z * std::sin(yaw), z1 = -x * std::sin(yaw) + z * std::cos(yaw);
        float y1 = y * std::cos(pitch) - z1 * std::sin(pitch), z2 = y * std::sin(pitch) + z1 * std::cos(pitch);
        const float scale = 300 / (300 + z2);
        v[i][0] = centre.x + x1 * scale;
        v[i][1] = centre.y + y1 * scale;
        v[i][2] = z2;
    }
    std::vector<Segment> edges;
    for (int a = 0; a < 8; ++a)
        for (int bit = 1; bit < 8; bit <<= 1)
            if (!(a & bit))
                edges.push_back({{v[a][0], v[a][1]}, {v[a | bit][0], v[a | bit][1]}});
    strokeSegments(c, edges, pen);
}

// Glowing text: a blurred copy for the halo under a sharp copy.
void glowText(Canvas& c, const Font& font, float centreX, float baseline, const std::string& text, Color color,
              float tracking, float halo, float haloGain)
{
    Canvas layer(c.width(), c.height(), {0, 0, 0, 0});
    font.drawCentred(layer, centreX, baseline, text, color, Mode::Over, tracking);
    Canvas glow = layer;
    blur(glow, halo);
    addCanvas(c, glow, haloGain);
    Canvas wide = layer;
    blur(wide, halo * 3);
    addCanvas(c, wide, haloGain * 0.8f);
    addCanvas(c, layer, 1);
}

Canvas loadingPicture()
{
    Canvas c(640, 480, {0, 0, 0, 1});
    drawFloor(c);
    drawRidge(c);

    // Concentric rings behind the title, cut by the frame of the bar.
    for (int r = 0; r < 3; ++r) {
        Pen ring = glowPen(scaled(kDeepGreen, 0.5f - r * 0.12f), 1.0f, 4, 0.3f);
        stroke(c, circlePoints({kCentreX, 150}, 150.0f + r * 26, 0), true, ring);
    }
    // Keep everything behind the bar and the title calm: darken those areas.
    fillRect(c, kBarLeft - 14, kBarTop - 12, (kBarRight - kBarLeft) + 28, (kBarBottom - kBarTop) + 24,
             {0, 0, 0, 1}, Mode::Over);

    drawCube(c, {566, 70}, 30, 0.62f, 0.48f, glowPen(kGreen, 1.4f, 5, 0.45f));
    drawCube(c, {70, 372}, 22, 1.1f, -0.35f, glowPen(scaled(kGreen, 0.8f), 1.2f, 4, 0.4f));

    // The frame the bar fills: a glowing outline two pixels outside it.
    Pen frame = glowPen(kGreen, 1.5f, 5, 0.5f);
    stroke(c, rectPoints(kBarLeft - 5, kBarTop - 5, kBarRight - kBarLeft + 10, kBarBottom - kBarTop + 10), true,
           frame);
    // The strip itself stays black: the bar's unfilled part shows as a slot.
    fillRect(c, kBarLeft - 1, kBarTop - 1, kBarRight - kBarLeft + 2, kBarBottom - kBarTop + 2, {0, 0, 0, 1},
             Mode::Over);

    Font title(fontPath("DejaVuSans-Bold.ttf"), 78);
    Font small(fontPath("DejaVuSansMono.ttf"), 15);
    glowText(c, title, kCentreX, 188, "QUORVEX", rgb8(40, 235, 110), 10, 8, 0.75f);
    glowText(c, small, kCentreX, 272, "L O A D I N G", scaled(kGreen, 0.85f), 2, 3, 0.9f);
    return c;
}

Canvas smallPicture(bool square)
{
    Canvas c(64, 64, {0, 0, 0, 1});
    Pen pen = glowPen(kGreen, 1.5f, 3, 0.5f);
    if (square)
        stroke(c, rectPoints(12, 12, 40, 40), true, pen);
    else
        stroke(c, regularPolygon({32, 32}, 22, 6, 0.3f), true, pen);
    line(c, {8, 56}, {56, 8}, glowPen(kDeepGreen, 1, 2, 0.4f));
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: archive-images tamoload|gz|tamosquare <output>\n");
        return 2;
    }
    const std::string which = argv[1], out = argv[2];
    std::string error;
    bool ok = false;
    if (which == "tamoload")
        ok = writePng(out, loadingPicture(), PngFormat::Rgb, &error);
    else if (which == "gz")
        ok = writeJpeg(out, smallPicture(false), JpegOptions{85, false, false}, &error);
    else if (which == "tamosquare")
        ok = writePng(out, smallPicture(true), PngFormat::Rgb, &error);
    else
        error = "archive-images: unknown picture " + which;
    if (!ok) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
