// Shapes, texts and fonts: outline extents, fill colours, text records, the
// font table, and the matrix and colour transform of display objects.
#include "SwfTestFiles.h"

#include <gtest/gtest.h>

using namespace swftest;
using swfauthor::FillStyle;
using swfauthor::Rgba;
using swfauthor::Shape;
using swfauthor::ShapeRecord;

namespace {

// Checks what the reader keeps of shapes, texts and fonts, and how display objects derive their
// drawn state from it. The reading tests author tags in memory, parse them through `read` and look
// the character up by id, so each expectation covers the authoring library and the reader
// together. The display object test skips the file and builds a shape directly, then applies
// colour transforms and matrices to it. Rectangles and translations are written in twips and
// mostly come back multiplied by 0.05, while outline corners stay in twips.
FillStyle solid(unsigned char r, unsigned char g, unsigned char b, unsigned char a = 255)
{
    return FillStyle{FillStyle::solid, Rgba{r, g, b, a}, {}, 0};
}

TEST(SwfShapes, ExtentsFollowThePenAndColoursTakeTheLastSolidFill)
{
    struct Case {
        const char* name;
        int version;
        std::vector<FillStyle> fills;
        std::vector<ShapeRecord> outline;
        int minX, minY, maxX, maxY; // twips
        float color[4];
    };
    const FillStyle gradient{FillStyle::gradient, {}, {{0, Rgba{0, 255, 0, 255}}, {255, Rgba{9, 9, 9, 9}}}, 0};
    const FillStyle bitmap{FillStyle::bitmap, {}, {}, 7};
    // A fill count of 255 or more does not fit the single count byte, which then holds 0xFF and is
    // followed by a 16-bit count. The last of the 300 styles is the only green one, so the
    // expected colour proves that the whole list was read.
    std::vector<FillStyle> many(299, solid(1, 2, 3));
    many.push_back(solid(0, 255, 0));
    // A move is absolute and a line is relative: the pen goes (100, 50), (300, 50), (300, 200) and
    // back to (100, 50). The extents still begin at (0, 0), because the origin counts as a pen
    // position.
    const std::vector<ShapeRecord> box100 = {
        {ShapeRecord::moveTo, 100, 50, 0, 0}, {ShapeRecord::line, 200, 0, 0, 0},
        {ShapeRecord::line, 0, 150, 0, 0},    {ShapeRecord::line, -200, -150, 0, 0}};
    // In the curve case the control point is relative to the pen and the anchor relative to the
    // control point: -900 + 1000 = 100 and 100 - 500 = -400. The pen ends at (100, -400), the
    // absolute move adds (-40, 30), and the x of -900 never reaches the box.
    const Case cases[] = {
        {"end record only", 3, {solid(255, 0, 0)}, {}, 0, 0, 0, 0, {1, 0, 0, 1}},
        {"origin always inside", 2, {solid(255, 0, 0)}, box100, 0, 0, 300, 200, {1, 0, 0, 1}},
        {"red then blue then gradient", 1, {solid(255, 0, 0), solid(0, 0, 255), gradient}, box100,
         0, 0, 300, 200, {0, 0, 1, 1}},
        {"bitmap fill is not a colour", 2, {solid(0, 0, 255), bitmap}, {}, 0, 0, 0, 0, {0, 0, 1, 1}},
        {"no solid fill is opaque black", 3, {gradient}, {}, 0, 0, 0, 0, {0, 0, 0, 1}},
        {"300 fill styles use the long count", 2, many, {}, 0, 0, 0, 0, {0, 1, 0, 1}},
        {"RGBA in DefineShape3", 3, {solid(255, 0, 0, 51)}, {}, 0, 0, 0, 0, {1, 0, 0, 0.2f}},
        {"no alpha byte in DefineShape2", 2, {solid(0, 0, 0, 51)}, {}, 0, 0, 0, 0, {0, 0, 0, 1}},
        // Only the pen after a curve widens the box, not its control point.
        {"curve control point", 3, {solid(255, 255, 255)},
         {{ShapeRecord::curve, -900, 100, 1000, -500}, {ShapeRecord::moveTo, -40, 30, 0, 0}},
         -40, -400, 100, 30, {1, 1, 1, 1}},
        {"vertical and horizontal lines", 3, {solid(255, 255, 255)},
         {{ShapeRecord::line, 0, -70, 0, 0}, {ShapeRecord::line, -30, 0, 0, 0}}, -30, -70, 0, 0, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        Shape shape;
        shape.id = 5;
        // The order is x min, x max, y min, y max. The size checks below follow from it: (40 + 20)
        // * 0.05 = 3 wide, (80 + 60) * 0.05 = 7 high, with the top at -60 * 0.05 = -3.
        shape.bounds = swfauthor::Rect{-20, 40, -60, 80};
        shape.fills = c.fills;
        // A line style with a colour of its own, which must not end up in the base colour.
        shape.lines = {Rgba{1, 1, 1, 1}};
        shape.outline = c.outline;
        TagStream tags;
        tags.defineShape(c.version, shape);
        tags.end();
        auto timeline = read(fileOf(tags));
        auto* s = dynamic_cast<swfShape*>(timeline->findCharacter(5));
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(s->kind, swfObject::shape);
        EXPECT_FLOAT_EQ(s->extentsMin[0], c.minX * 0.05f) << c.name;
        EXPECT_FLOAT_EQ(s->extentsMin[1], c.minY * 0.05f) << c.name;
        EXPECT_FLOAT_EQ(s->extentsMax[0], c.maxX * 0.05f) << c.name;
        EXPECT_FLOAT_EQ(s->extentsMax[1], c.maxY * 0.05f) << c.name;
        // Corners run (min, min), (max, min), (max, max), (min, max) and are compared in twips,
        // unlike the extents above.
        const float corners[4][2] = {{float(c.minX), float(c.minY)}, {float(c.maxX), float(c.minY)},
                                     {float(c.maxX), float(c.maxY)}, {float(c.minX), float(c.maxY)}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(s->corners[i][0], corners[i][0]) << c.name;
            EXPECT_EQ(s->corners[i][1], corners[i][1]) << c.name;
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(s->baseColor[i], c.color[i]) << c.name << " component " << i;
        // The bounds come from the rectangle, not the outline.
        EXPECT_FLOAT_EQ(s->width, 3.0f);
        EXPECT_FLOAT_EQ(s->height, 7.0f);
        EXPECT_FLOAT_EQ(s->boundsMin[1], -3.0f);
    }
}

// Two boxes claim id 4. The 100 twip one gives an extent of 5, where the 900 twip one would give
// 45, and the duplicate adds no second character.
TEST(SwfShapes, AFirstDefinitionKeepsItsId)
{
    TagStream tags;
    tags.defineShape(3, Shape::box(4, 0, 0, 100, 100, Rgba{255, 0, 0, 255}));
    tags.defineShape(3, Shape::box(4, 0, 0, 900, 900, Rgba{0, 255, 0, 255}));
    tags.end();
    auto timeline = read(fileOf(tags));
    auto* s = dynamic_cast<swfShape*>(timeline->findCharacter(4));
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->extentsMax[0], 5.0f);
    EXPECT_EQ(timeline->characters.size(), 1u);
}

TEST(SwfTexts, RecordsFontsAndColours)
{
    swfauthor::Text text;
    text.id = 9;
    text.bounds = swfauthor::Rect{0, 2000, 0, 400};
    text.matrix = translation(300, -100);
    text.fontId = 2;
    text.textHeight = 480;
    text.color = Rgba{255, 128, 0, 255};
    text.xOffset = 40;
    // Records of 5, 3 and 101 glyphs: the second overwrites the first from slot 0, and the third
    // is one glyph too long for the array and is passed over.
    text.glyphRecords = {{1, 2, 3, 4, 5}, {7, 8, 9}, std::vector<int>(101, 6)};
    TagStream tags;
    tags.defineFont(2, 3);
    // The codes are written as 16-bit values here. Only the low byte is kept, so 0x142 is expected
    // back as 0x42.
    tags.defineFontInfo(2, "Sans", {'a', 0x142, 'c'}, true);
    tags.defineFont(300, 3); // beyond the glyph count table: ignored
    tags.defineFontInfo(300, "Far", {'x'}, false);
    tags.defineFont(3, 2);
    tags.defineFontInfo(3, "Narrow", {'p', 'q'}, false);
    // No defineFont comes before this one, yet the name alone creates an entry, with empty codes.
    // It is the third font counted below, beside 2 and 3.
    tags.defineFontInfo(4, "NoGlyphs", {}, false);
    tags.defineText(text);
    tags.end();
    auto timeline = read(fileOf(tags));

    auto* t = dynamic_cast<swfText*>(timeline->findCharacter(9));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, swfObject::text);
    // The last glyph record that fits the 100 slots stays.
    EXPECT_EQ(t->glyphCount, 3);
    EXPECT_EQ(t->glyphs[0], 7);
    EXPECT_EQ(t->glyphs[2], 9);
    // Left over from the first record, since the shorter second one replaced only slots 0 to 2.
    // Readers of `glyphs` must stop at `glyphCount`.
    EXPECT_EQ(t->glyphs[3], 4);
    EXPECT_EQ(t->fontId, 2);
    EXPECT_EQ(t->textHeight, 480);
    EXPECT_EQ(t->xOffset, 40);
    EXPECT_EQ(t->yOffset, 0);
    EXPECT_FLOAT_EQ(t->baseColor[0], 0.99609375f); // text colours are byte / 256
    EXPECT_FLOAT_EQ(t->baseColor[1], 0.5f);
    // Alpha is exactly 1 and not 255 / 256 like the red above.
    EXPECT_FLOAT_EQ(t->baseColor[3], 1.0f);
    EXPECT_FLOAT_EQ(t->textTranslation[0], 15.0f);
    EXPECT_FLOAT_EQ(t->textTranslation[1], -5.0f);
    EXPECT_FLOAT_EQ(t->width, 100.0f);
    for (const auto& corner : t->corners)
        EXPECT_EQ(corner[0] + corner[1], 0.0f);

    ASSERT_EQ(timeline->fonts.size(), 3u);
    EXPECT_EQ(timeline->fonts[2].name, "Sans");
    // The literal is split because a hex escape takes as many hex digits as follow, so an unsplit
    // \x42c would swallow the c.
    EXPECT_EQ(timeline->fonts[2].codes, std::string("a\x42" "c"));
    EXPECT_EQ(timeline->fonts[3].codes, "pq");
    EXPECT_EQ(timeline->fonts[4].codes, "");
    EXPECT_EQ(timeline->fonts.count(300), 0u);
}

TEST(SwfDisplayObjects, MatrixAndColourTransform)
{
    swfShape shape(1, swfRect{}, 0, 0, 400, 200);
    shape.baseColor[0] = 1.0f;
    shape.baseColor[1] = 0.5f;
    // Copied before any transform is applied, to show that `baseColor` does not reach `color` by
    // itself.
    swfShape untouched = shape;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(untouched.color[i], i == 3 ? 1.0f : 0.0f); // until a transform arrives

    swfColorTransform c;
    c.redMultiply = 128;
    c.redAdd = 64;
    c.alphaMultiply = 0;
    c.alphaAdd = -128;
    shape.applyColorTransform(c);
    // Each call starts from `baseColor`: red is 1.0 * 128/256 + 64/256 = 0.75 both times. Starting
    // from the previous result would give 0.625.
    shape.applyColorTransform(c); // does not accumulate
    EXPECT_FLOAT_EQ(shape.color[0], 0.75f);
    EXPECT_FLOAT_EQ(shape.color[1], 0.5f);
    EXPECT_FLOAT_EQ(shape.color[3], -0.5f); // no clamping

    swfMatrix m;
    m.translateX = 200;
    m.translateY = 100;
    shape.applyMatrix(m);
    EXPECT_FLOAT_EQ(shape.position[0], 10.0f);
    EXPECT_FLOAT_EQ(shape.position[1], 5.0f);
    // The translation is scaled to 10 and 5, but the corners keep their twip size of 400 by 200,
    // so the far corner lands at (410, 205).
    const float expected[4][2] = {{10, 5}, {410, 5}, {410, 205}, {10, 205}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(shape.transformedCorners[i][0], expected[i][0]);
        EXPECT_FLOAT_EQ(shape.transformedCorners[i][1], expected[i][1]);
    }
    // A rotation by 90 degrees; applications start from the plain corners.
    m.scaleX = m.scaleY = 0;
    // 65536 is 1.0 in 16.16 fixed point. With the scales at 0, x becomes -y and y becomes x, so
    // corner 2 goes from (400, 200) to (-200, 400) before the translation is added. Starting from
    // the already moved corner would give -205 instead of -200.
    m.rotateSkew0 = 65536;
    m.rotateSkew1 = -65536;
    shape.applyMatrix(m);
    EXPECT_FLOAT_EQ(shape.transformedCorners[2][0], -200 + 10.0f);
    EXPECT_FLOAT_EQ(shape.transformedCorners[2][1], 400 + 5.0f);

    // The caller owns the clone. It must keep the derived type and the state already computed, not
    // just the definition.
    std::unique_ptr<swfObject> copy(shape.clone());
    ASSERT_NE(dynamic_cast<swfShape*>(copy.get()), nullptr);
    EXPECT_EQ(copy->transformedCorners[2][1], shape.transformedCorners[2][1]);
    EXPECT_EQ(copy->color[0], shape.color[0]);
}

} // namespace
