// credits_images_main.cpp -- authors the credits scene's pictures with the image toolkit:
//   credits-images names <names.txt> <out.jpg>              the 288 x 192 pillar-top tiles
//   credits-images tamocredits <tamocredits.txt> <out.png>  the 400 x 160 corner picture
// The layouts are plain text (see content/credits); the same layout always
// gives the same bytes.
#include "ImageKit.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace imagekit;

namespace {

const Color kNameColour = rgb8(210, 255, 220);
const Color kCraftColour = rgb8(80, 230, 120);

// The tiles: 9 columns (labels -4..4) by 4 rows (labels -1..2). Pillar
// (c, r) shows the pixels x 32c + 127 .. 32c + 159, y 48r + 48 .. 48r + 96
// of the picture on its square top. The drawing is done on square tiles of
// kTile pixels and squeezed afterwards, so letters keep their shape on the tops.
constexpr int kTile = 96;
constexpr int kWidth = 288, kHeight = 192;
constexpr int kScaleX = kTile / 32, kScaleY = kTile / 48; // 3 and 2

struct Span {
    int row = 0, first = 0, last = 0;
    bool name = true;
    std::string text;
};

std::string restOfLine(std::istringstream& in)
{
    std::string rest;
    std::getline(in, rest);
    const auto start = rest.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : rest.substr(start);
}

bool readLines(const std::string& path, std::vector<std::string>& lines, std::string& error)
{
    std::ifstream file(path);
    if (!file) {
        error = "credits-images: cannot read " + path;
        return false;
    }
    std::string line;
    while (std::getline(file, line)) {
        const auto start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#')
            continue;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line.substr(start));
    }
    return true;
}

bool readSpans(const std::string& path, std::vector<Span>& spans, std::string& error)
{
    std::vector<std::string> lines;
    if (!readLines(path, lines, error))
        return false;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string word, kind;
        Span s;
        in >> word >> s.row >> s.first >> s.last >> kind;
        s.text = restOfLine(in);
        if (word != "span" || !in.eof() || s.row < -1 || s.row > 2 || s.first < -4 || s.last > 4 ||
            s.first > s.last || (kind != "name" && kind != "craft") || s.text.empty()) {
            error = "credits-images: " + path + ": not a span: " + line;
            return false;
        }
        s.name = kind == "name";
        spans.push_back(s);
    }
    return true;
}

// Glowing text: a tight and a wide halo under the sharp letters.
void glowText(Canvas& c, const Font& font, float centreX, float baseline, const std::string& text,
              Color colour, float tracking, float halo, float gain)
{
    Canvas layer(c.width(), c.height(), {0, 0, 0, 0});
    font.drawCentred(layer, centreX, baseline, text, colour, Mode::Over, tracking);
    Canvas tight = layer;
    blur(tight, halo);
    addCanvas(c, tight, gain);
    Canvas wide = layer;
    blur(wide, halo * 3);
    addCanvas(c, wide, gain * 0.6f);
    addCanvas(c, layer, 1);
}

// The largest size up to `size` at which the text fits `width` pixels.
float fittingSize(const std::string& fontFile, const std::string& text, float size, float width,
                  float tracking)
{
    for (; size > 8; size -= 1) {
        Font font(fontPath(fontFile), size);
        if (font.ok() && font.measure(text, tracking) <= width)
            break;
    }
    return size;
}

bool drawNames(const std::string& layoutPath, const std::string& outPath, std::string& error)
{
    std::vector<Span> spans;
    if (!readSpans(layoutPath, spans, error))
        return false;

    // The square-tile canvas; picture x = canvas x / 3, picture y = canvas y / 2.
    Canvas square(kWidth * kScaleX, kHeight * kScaleY);
    for (const Span& s : spans) {
        const float left = float((32 * s.first + 127) * kScaleX);
        const float right = float((32 * s.last + 159) * kScaleX);
        const float top = float((48 * s.row + 48) * kScaleY);
        const std::string fontFile = s.name ? "DejaVuSans-Bold.ttf" : "DejaVuSansCondensed-Bold.ttf";
        const float tracking = s.name ? 6.0f : 1.0f;
        const float size = fittingSize(fontFile, s.text, s.name ? 72.0f : 40.0f, (right - left) * 0.86f, tracking);
        Font font(fontPath(fontFile), size);
        if (!font.ok()) {
            error = "credits-images: cannot load the font " + fontFile;
            return false;
        }
        // Letters centred in the tile height (cap height about 0.73 em).
        const float baseline = top + kTile / 2.0f + size * 0.73f / 2;
        glowText(square, font, (left + right) / 2, baseline, s.text, s.name ? kNameColour : kCraftColour,
                 tracking, s.name ? 3.0f : 2.0f, s.name ? 0.7f : 0.55f);
    }

    // Squeeze into the picture: the mean of each 3 x 2 block.
    Canvas picture(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            Color sum{0, 0, 0, 0};
            for (int dy = 0; dy < kScaleY; ++dy)
                for (int dx = 0; dx < kScaleX; ++dx) {
                    const Color& p = square.at(x * kScaleX + dx, y * kScaleY + dy);
                    sum.r += p.r;
                    sum.g += p.g;
                    sum.b += p.b;
                }
            const float n = float(kScaleX * kScaleY);
            picture.at(x, y) = {sum.r / n, sum.g / n, sum.b / n, 1};
        }

    // The pillars that carry no tile, and every outline, are drawn with the
    // picture still bound, at the texture coordinate the last tile left:
    // the top left corner of tile (4, 2), pixel (255, 144), or (0, 0) before
    // any tile was drawn. Those pixels are white, so those draws keep their
    // own colour.
    const int whiteSpots[2][2] = {{0, 0}, {254, 143}};
    for (const auto& spot : whiteSpots)
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
                picture.at(spot[0] + dx, spot[1] + dy) = {1, 1, 1, 1};

    JpegOptions options;
    options.quality = 95;
    if (!writeJpeg(outPath, picture, options, &error)) {
        error = "credits-images: " + error;
        return false;
    }
    return true;
}

bool drawCornerPicture(const std::string& layoutPath, const std::string& outPath, std::string& error)
{
    std::vector<std::string> lines;
    if (!readLines(layoutPath, lines, error))
        return false;
    Canvas c(400, 160);
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string word, fontFile;
        float baseline = 0, size = 0, tracking = 0, brightness = 0;
        in >> word >> baseline >> fontFile >> size >> tracking >> brightness;
        const std::string text = restOfLine(in);
        if (word != "line" || in.fail() || text.empty() || size <= 0) {
            error = "credits-images: " + layoutPath + ": not a line: " + line;
            return false;
        }
        Font font(fontPath(fontFile), size);
        if (!font.ok()) {
            error = "credits-images: cannot load the font " + fontFile;
            return false;
        }
        const Color colour = scaled(rgb8(120, 255, 160), brightness);
        glowText(c, font, 200, baseline, text, colour, tracking, size > 30 ? 5.0f : 1.5f,
                 size > 30 ? 0.8f : 0.5f);
    }
    if (!writePng(outPath, c, PngFormat::Rgb, &error)) {
        error = "credits-images: " + error;
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: credits-images names|tamocredits <layout.txt> <output>\n");
        return 2;
    }
    const std::string which = argv[1];
    std::string error;
    bool ok = false;
    if (which == "names")
        ok = drawNames(argv[2], argv[3], error);
    else if (which == "tamocredits")
        ok = drawCornerPicture(argv[2], argv[3], error);
    else
        error = "credits-images: unknown picture " + which;
    if (!ok) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
