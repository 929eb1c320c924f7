// scrollerimage_main.cpp -- a picture of bold words and bands from a layout text.
//
//   scrollerimage LAYOUT.txt OUTPUT.jpg
//
// The layout, one statement a line ('#' starts a comment):
//   size W H                          the picture, black
//   font FILE                         a DejaVu font file for the texts after it
//   text CX BASELINE WIDTH HEIGHT R G B WORDS...
//                                     WORDS centred on CX, scaled to fit WIDTH
//                                     pixels wide and at most HEIGHT high (em)
//   rect X Y W H R G B                a filled rectangle
//   chevrons X Y W H COUNT R G B      COUNT bold arrows pointing right
// Colours are 0..255. Written as a baseline JPEG at quality 95.
#include "ImageKit.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

int fail(const std::string& where, const std::string& what)
{
    std::fprintf(stderr, "scrollerimage: %s: %s\n", where.c_str(), what.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: scrollerimage LAYOUT.txt OUTPUT.jpg\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in)
        return fail(argv[1], "cannot be read");

    std::unique_ptr<imagekit::Canvas> canvas;
    std::string fontFile = "DejaVuSans-Bold.ttf";
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = std::string(argv[1]) + ":" + std::to_string(number);
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string verb;
        if (!(words >> verb))
            continue;
        if (verb == "size") {
            int w = 0, h = 0;
            if (!(words >> w >> h) || w < 1 || h < 1 || w > 4096 || h > 4096)
                return fail(where, "size needs a width and a height of 1..4096");
            canvas = std::make_unique<imagekit::Canvas>(w, h);
            continue;
        }
        if (verb == "font") {
            if (!(words >> fontFile))
                return fail(where, "font needs a file name");
            continue;
        }
        if (!canvas)
            return fail(where, "size must come first");
        if (verb == "text") {
            float cx, baseline, width, height;
            int r, g, b;
            if (!(words >> cx >> baseline >> width >> height >> r >> g >> b))
                return fail(where, "text needs CX BASELINE WIDTH HEIGHT R G B WORDS");
            std::string text, word;
            while (words >> word)
                text += (text.empty() ? "" : " ") + word;
            if (text.empty())
                return fail(where, "text has no words");
            float size = height;
            {
                imagekit::Font probe(imagekit::fontPath(fontFile), size);
                if (!probe.ok())
                    return fail(where, "font " + fontFile + " cannot be loaded");
                const float measured = probe.measure(text);
                if (measured > width)
                    size *= width / measured;
            }
            imagekit::Font font(imagekit::fontPath(fontFile), size);
            font.drawCentred(*canvas, cx, baseline, text, imagekit::rgb8(r, g, b));
        } else if (verb == "rect") {
            float x, y, w, h;
            int r, g, b;
            if (!(words >> x >> y >> w >> h >> r >> g >> b))
                return fail(where, "rect needs X Y W H R G B");
            imagekit::fillRect(*canvas, x, y, w, h, imagekit::rgb8(r, g, b));
        } else if (verb == "chevrons") {
            float x, y, w, h;
            int count, r, g, b;
            if (!(words >> x >> y >> w >> h >> count >> r >> g >> b) || count < 1)
                return fail(where, "chevrons needs X Y W H COUNT R G B");
            const float pitch = w / float(count), thick = pitch * 0.4f;
            for (int i = 0; i < count; ++i) {
                const float left = x + pitch * float(i);
                imagekit::fillPolygon(*canvas,
                                      {{left, y}, {left + thick, y}, {left + pitch * 0.8f, y + h * 0.5f},
                                       {left + thick, y + h}, {left, y + h}, {left + pitch * 0.8f - thick, y + h * 0.5f}},
                                      imagekit::rgb8(r, g, b));
            }
        } else {
            return fail(where, "unknown statement " + verb);
        }
    }
    if (!canvas)
        return fail(argv[1], "no size given");

    imagekit::JpegOptions options;
    options.quality = 95;
    std::string error;
    if (!imagekit::writeJpeg(argv[2], *canvas, options, &error))
        return fail(argv[2], "cannot be written: " + error);
    return 0;
}
