// seeds_main.cpp -- swf-seeds OUTDIR [SCORE...]: writes the fuzzing seed
// corpus: the compiled scores of the show plus small files that use every
// tag and record form the reader knows.
#include "Score.h"
#include "SwfWriter.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

using namespace swfauthor;

namespace {

// Tells the caller whether the file could be written. A path that can't be opened leaves the
// stream in a failed state, so the write does nothing and the result is false; a missing directory
// is not created.
bool write(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

Matrix translated(int x, int y)
{
    Matrix m;
    m.translateX = x;
    m.translateY = y;
    return m;
}

// Every definition form, both place tags, both removes, both command forms.
Bytes everyTag()
{
    TagStream t;
    Shape curved = Shape::box(1, -100, -50, 100, 50, Rgba{255, 0, 0, 128});
    curved.outline.push_back(ShapeRecord{ShapeRecord::curve, 30, -40, 10, 10});
    curved.fills.push_back(FillStyle{FillStyle::gradient, {}, {{0, Rgba{1, 2, 3, 4}}, {255, Rgba{}}}, 0});
    curved.fills.push_back(FillStyle{FillStyle::bitmap, {}, {}, 3});
    curved.lines.push_back(Rgba{9, 9, 9, 9});
    t.defineShape(1, curved);
    // The id sits in the shape itself while the first argument selects the tag form, so the id has
    // to change before the shape is written again or the definitions would collide.
    curved.id = 2;
    t.defineShape(2, curved);
    curved.id = 3;
    t.defineShape(3, curved);
    t.defineFont(1, 4);
    t.defineFontInfo(1, "Seed", {'a', 'b', 'c', 'd'}, false);
    t.defineFont(2, 2);
    // 0x100 does not fit in one byte, so this font needs the wide code table that the last
    // argument asks for.
    t.defineFontInfo(2, "Wide", {0x100, 0x41}, true);
    Text text;
    text.id = 4;
    text.bounds = Rect{0, 400, 0, 100};
    text.matrix = translated(20, 20);
    text.fontId = 1;
    text.color = Rgba{200, 100, 50, 255};
    text.xOffset = 5;
    text.yOffset = 6;
    // Glyph indices into font 1, which was defined with four glyphs, so 3 is the highest one that
    // exists.
    text.glyphRecords = {{0, 1, 2}, {3, 2}};
    t.defineText(text);
    t.tag(9, {0, 0, 0}); // SetBackgroundColor, skipped
    TagStream sprite;
    sprite.placeObject2(5, 2, translated(40, 40), std::nullopt);
    sprite.doAction(Actions().getUrl("", "white,1"));
    sprite.showFrame();
    sprite.removeObject2(5);
    sprite.showFrame();
    sprite.end();
    // The sprite's stream is closed with its own end tag before it is embedded, and the 2 matches
    // its two showFrame calls.
    t.defineSprite(10, 2, sprite);
    const double multiply[4] = {1, 0.5, 0.25, 0.75}, add[4] = {0.1, 0, -0.1, 0};
    t.placeObject(1, 1, Matrix::make(1.5, 0.5, 45, 100, 100), ColorTransform::make(multiply, add));
    t.placeObject2(2, 3, Matrix::make(1, 1, 0, 320, 240), ColorTransform::make(multiply, add));
    t.placeObject2(3, 4, translated(0, 0), std::nullopt);
    t.doAction(Actions().fscommand("setCamera,Camera01").getUrl("x", "addObjectCallback,666,spin"));
    t.showFrame();
    // No character is given: this moves what already stands at depth 2, so it has to come after
    // that placement and before removeObject2(2).
    t.placeObject2(2, std::nullopt, Matrix::make(2, 2, 90, 10, 10), std::nullopt, true);
    t.removeObject(1, 1);
    // GetURL2 takes its operands from the stack, so the pushes must come first; getUrl carries its
    // strings inside the action record.
    t.doAction(Actions().push("FSCOMMAND:").pushNumber(1).push("white,2").getUrl2());
    t.showFrame();
    t.removeObject2(2);
    t.showFrame();
    t.end();
    Header h;
    // Matches the three showFrame calls on the main stream; the sprite's two frames are counted in
    // its own tag.
    h.frameCount = 3;
    return makeSwf(h, t);
}

// A sprite inside a sprite, a long-form tag header and 300 fill styles.
Bytes nestedAndLong()
{
    // Built from the inside out, since defineSprite needs a finished stream: inner goes into outer
    // as 21, outer into the main stream as 20.
    TagStream inner;
    inner.doAction(Actions().getUrl("", "inner,0"));
    inner.showFrame();
    inner.end();
    TagStream outer;
    outer.defineSprite(21, 1, inner);
    outer.showFrame();
    outer.end();
    TagStream t;
    Shape many = Shape::box(1, 0, 0, 20, 20, Rgba{});
    // Replaces the box's own fill. A count of 300 is too large for one byte, so it takes the
    // extended form, 0xFF and then 16 bits, which exists from DefineShape2 on.
    many.fills.assign(300, FillStyle{FillStyle::solid, Rgba{5, 6, 7, 8}, {}, 0});
    t.defineShape(2, many);
    t.defineSprite(20, 1, outer);
    BitWriter w;
    // A PlaceObject2 body by hand: flags 0x06 = 2 + 4 announce a character and a matrix, then
    // follow depth 1, character 1 and the matrix, in that order. The body would fit a short
    // header; the true below forces the long one.
    w.byte(0x06);
    w.u16(1);
    w.u16(1);
    writeMatrix(w, translated(-5, 5));
    t.tag(26, w.data(), true);
    t.showFrame();
    t.end();
    return makeSwf(Header(), t);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: swf-seeds OUTDIR [SCORE...]\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = write(dir + "/every-tag.swf", everyTag()) && write(dir + "/nested-long.swf", nestedAndLong());
    for (int i = 2; i < argc && ok; ++i) {
        std::ifstream in(argv[i]);
        std::stringstream text;
        text << in.rdbuf();
        Bytes swf;
        std::string error;
        // A score that can't be opened stops at the first test, before compiling, so error is
        // still empty and the message shows just the path.
        if (!in || !compileScore(text.str(), swf, error)) {
            std::fprintf(stderr, "swf-seeds: %s %s\n", argv[i], error.c_str());
            return 1;
        }
        std::string name = argv[i];
        // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
        // name. The next line cuts at the first dot, so "scores/intro.v2.txt" becomes "intro.swf";
        // scores sharing that stem overwrite one another.
        name = name.substr(name.find_last_of('/') + 1);
        ok = write(dir + "/" + name.substr(0, name.find('.')) + ".swf", swf);
    }
    if (!ok) {
        std::fprintf(stderr, "swf-seeds: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
