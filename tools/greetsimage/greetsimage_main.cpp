// greetsimage_main.cpp -- draws the greetings image: eight lines of names.
//
//   greetsimage NAMES.txt OUTPUT.jpg
//
// NAMES.txt holds eight lines "<width> <name>" ('#' starts a comment line).
// Line i of the 256 x 256 picture is the box of rows 21*i .. 21*i + 20 and
// columns 0 .. width - 1; the name is drawn white on black, as large as the
// box allows (at most an 18-pixel em), spaced out a little when it falls
// short, centred in it. Everything outside the boxes stays black, so a card
// shows its own name and nothing of its neighbours. Baseline JPEG,
// deterministic.
#include "ImageKit.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 256;       // picture width and height
constexpr int kLineHeight = 21;  // pixels per line
constexpr int kLines = 8;
constexpr float kMaxEm = 18;     // largest font size, pixels
constexpr float kMinEm = 8;      // below this a name counts as too long
constexpr float kSidePad = 4;    // pixels kept free left and right in a box
constexpr float kMaxTracking = 3; // extra pixels between letters to fill a box

struct Line {
    int width = 0;
    std::string name;
};

bool readLines(const char* path, std::vector<Line>& lines)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "greetsimage: cannot read %s\n", path);
        return false;
    }
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        if (text.empty() || text[0] == '#')
            continue;
        std::istringstream fields(text);
        Line line;
        fields >> line.width;
        std::getline(fields >> std::ws, line.name);
        if (!fields.eof() && fields.fail()) {
            std::fprintf(stderr, "greetsimage: %s:%d: expected \"<width> <name>\"\n", path, number);
            return false;
        }
        if (line.width < 16 || line.width > kSide || line.name.empty()) {
            std::fprintf(stderr, "greetsimage: %s:%d: width 16..%d and a name are needed\n", path,
                         number, kSide);
            return false;
        }
        lines.push_back(line);
    }
    if (lines.size() != kLines) {
        std::fprintf(stderr, "greetsimage: %s: %d lines needed, %zu found\n", path, kLines, lines.size());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: greetsimage NAMES.txt OUTPUT.jpg\n");
        return 2;
    }
    std::vector<Line> lines;
    if (!readLines(argv[1], lines))
        return 1;

    const std::string fontFile = imagekit::fontPath("DejaVuSans-Bold.ttf");
    imagekit::Canvas canvas(kSide, kSide, {0, 0, 0, 1});
    const imagekit::Color white{1, 1, 1, 1};
    for (int i = 0; i < kLines; ++i) {
        const Line& line = lines[i];
        // The largest em, in half pixels, at which the name fits its box.
        float em = kMaxEm;
        for (;; em -= 0.5f) {
            imagekit::Font probe(fontFile, em);
            if (!probe.ok()) {
                std::fprintf(stderr, "greetsimage: cannot load %s\n", fontFile.c_str());
                return 1;
            }
            if (probe.measure(line.name) <= line.width - 2 * kSidePad)
                break;
            if (em <= kMinEm) {
                std::fprintf(stderr, "greetsimage: \"%s\" does not fit %d pixels\n", line.name.c_str(),
                             line.width);
                return 1;
            }
        }
        imagekit::Font font(fontFile, em);
        // A name that falls short of its box is spaced out a little.
        const float room = line.width - 2 * kSidePad - font.measure(line.name);
        const float gaps = float(line.name.size() - 1);
        const float tracking = gaps > 0 ? std::min(kMaxTracking, room / gaps) : 0;
        // The font's ascent-to-descent span centred in the box's rows.
        const float top = float(kLineHeight * i);
        const float baseline = top + (kLineHeight + font.ascent() - font.descent()) * 0.5f;
        imagekit::Canvas box(kSide, kSide, {0, 0, 0, 0});
        font.drawCentred(box, line.width * 0.5f, baseline, line.name, white, imagekit::Mode::Over, tracking);
        // Only the box's own pixels reach the picture.
        for (int y = kLineHeight * i; y < kLineHeight * (i + 1); ++y)
            for (int x = 0; x < line.width; ++x) {
                const imagekit::Color& c = box.at(x, y);
                canvas.plot(x, y, white, c.a, imagekit::Mode::Over);
            }
    }

    std::string error;
    imagekit::JpegOptions options;
    options.quality = 95;
    if (!imagekit::writeJpeg(argv[2], canvas, options, &error)) {
        std::fprintf(stderr, "greetsimage: cannot write %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    return 0;
}
