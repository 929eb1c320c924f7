// endimage_main.cpp -- authors the end scene's closing picture:
//   endimage <words.txt> <out.png>
// The words file holds two lines: the show's name and the last line under
// it. The picture is 640x480 RGB (the scene shows it as a rectangle texture
// on its last screen, added over black): the name in large glowing green
// letters, the line below it, a thin frame and a floor of lines fading out.
// Its rows are stored bottom row first, the order of the screen grabs it is
// shown among: the scene uploads rows as they come and puts texel row 0 at
// the bottom of its screen.
// Everything else is drawn from fixed numbers, so the bytes never change.
#include "ImageKit.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace imagekit;

namespace {

const Color kGreen = rgb8(70, 255, 130);
const Color kDeepGreen = rgb8(20, 170, 80);

void glowText(Canvas& c, const Font& font, float centreX, float baseline, const std::string& text,
              Color color, float tracking, float halo, float haloGain)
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

Canvas upsideDown(const Canvas& c)
{
    Canvas flipped(c.width(), c.height(), {0, 0, 0, 1});
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            flipped.at(x, y) = c.at(x, c.height() - 1 - y);
    return flipped;
}

Canvas closingPicture(const std::string& name, const std::string& lastLine)
{
    Canvas c(640, 480, {0, 0, 0, 1});

    // Floor lines below the words, running to a point behind them.
    Canvas floor(640, 480, {0, 0, 0, 0});
    const Pen pen = glowPen(scaled(kDeepGreen, 0.6f), 1.0f, 3, 0.3f);
    for (int i = -9; i <= 9; ++i)
        line(floor, {320 + i * 8.0f, 330}, {320 + i * 90.0f, 480}, pen);
    for (int k = 1; k <= 5; ++k) {
        const float depth = k / 5.0f;
        line(floor, {0, 330 + 150 * depth * depth}, {640, 330 + 150 * depth * depth}, pen);
    }
    // The floor stays inside the frame.
    for (int y = 0; y < floor.height(); ++y)
        for (int x = 0; x < floor.width(); ++x)
            if (x < 26 || x > 613 || y > 453)
                floor.at(x, y) = {0, 0, 0, 0};
    addCanvas(c, floor, 0.8f);

    stroke(c, rectPoints(24, 24, 592, 432), true, glowPen(scaled(kGreen, 0.55f), 1.2f, 4, 0.35f));

    Font title(fontPath("DejaVuSans-Bold.ttf"), 80);
    Font small(fontPath("DejaVuSansMono.ttf"), 18);
    glowText(c, title, 320, 226, name, rgb8(40, 235, 110), 8, 9, 0.8f);
    glowText(c, small, 320, 286, lastLine, scaled(kGreen, 0.9f), 2, 3, 0.9f);
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: endimage <words.txt> <out.png>\n");
        return 2;
    }
    std::ifstream words(argv[1]);
    std::string name, lastLine;
    if (!std::getline(words, name) || !std::getline(words, lastLine)) {
        std::fprintf(stderr, "endimage: %s needs two lines, the name and the last line\n", argv[1]);
        return 1;
    }
    std::string error;
    if (!writePng(argv[2], upsideDown(closingPicture(name, lastLine)), PngFormat::Rgb, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
