// Text.cpp -- FreeType glyph layout and coverage rendering.
#include "Text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <vector>

namespace imagekit {

namespace {

// Code points of a UTF-8 string; bytes that do not decode become U+FFFD.
std::vector<unsigned> decodeUtf8(const std::string& text)
{
    std::vector<unsigned> out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = text[i];
        // The leading bits of the first byte tell how many bytes follow; -1 marks a byte that
        // cannot start a character, such as a stray continuation byte.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        unsigned code = extra == 0 ? c : extra == 1 ? c & 0x1f : extra == 2 ? c & 0x0f : c & 0x07;
        // A sequence cut off by the end of the string is rejected before its missing bytes are
        // read.
        bool valid = extra >= 0 && i + extra < text.size();
        for (int k = 1; valid && k <= extra; ++k) {
            const unsigned char next = text[i + k];
            valid = (next >> 6) == 2;
            // Each continuation byte adds six bits: 0xc3 0xa9 gives 3, then 3 × 64 + 41 = 233,
            // which is U+00E9.
            code = (code << 6) | (next & 0x3f);
        }
        out.push_back(valid ? code : 0xfffd);
        // After a bad sequence only one byte is skipped, so a valid character right behind it is
        // still found.
        i += valid ? extra + 1 : 1;
    }
    return out;
}

} // namespace

std::string fontPath(const std::string& fileName)
{
    return "/usr/share/fonts/truetype/dejavu/" + fileName;
}

Font::Font(const std::string& path, float pixelSize)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return;
    // Stored at once, so the destructor releases the library even when loading the face fails
    // below.
    library_ = library;
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0)
        return;
    // FreeType takes the size in 1/64 points, and at 72 dpi a point is one pixel: 12.5 pixels
    // become 800. The zero width means the same as the height.
    if (FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(pixelSize * 64)), 72, 72) != 0) {
        FT_Done_Face(face);
        return;
    }
    // Set only after every step has succeeded, because ok() tests this pointer.
    face_ = face;
}

Font::~Font()
{
    // The face goes first, since FT_Done_FreeType() also destroys the faces that belong to the
    // library.
    if (face_)
        FT_Done_Face(FT_Face(face_));
    if (library_)
        FT_Done_FreeType(FT_Library(library_));
}

float Font::ascent() const
{
    return ok() ? FT_Face(face_)->size->metrics.ascender / 64.0f : 0;
}

float Font::descent() const
{
    // FreeType gives the descender as a negative number in 1/64 pixels, hence the sign change.
    return ok() ? -FT_Face(face_)->size->metrics.descender / 64.0f : 0;
}

float Font::measure(const std::string& utf8, float tracking) const
{
    // Without a canvas, run() does the same layout but draws nothing, so the measured width equals
    // the advance draw() returns.
    return run(nullptr, 0, 0, utf8, {}, Mode::Add, tracking);
}

float Font::draw(Canvas& canvas, float x, float baseline, const std::string& utf8, Color color, Mode mode,
                 float tracking) const
{
    return run(&canvas, x, baseline, utf8, color, mode, tracking);
}

void Font::drawCentred(Canvas& canvas, float centreX, float baseline, const std::string& utf8, Color color,
                       Mode mode, float tracking) const
{
    draw(canvas, centreX - measure(utf8, tracking) / 2, baseline, utf8, color, mode, tracking);
}

float Font::run(Canvas* canvas, float x, float baseline, const std::string& utf8, Color color, Mode mode,
                float tracking) const
{
    if (!ok())
        return 0;
    FT_Face face = FT_Face(face_);
    const std::vector<unsigned> codes = decodeUtf8(utf8);
    float pen = 0;
    FT_UInt previous = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        const FT_UInt glyph = FT_Get_Char_Index(face, codes[i]);
        // Index 0 is the glyph for a missing character, and also the starting value of previous,
        // so neither the first glyph nor a missing one is kerned.
        if (previous && glyph && FT_HAS_KERNING(face)) {
            FT_Vector kern;
            if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &kern) == 0)
                pen += kern.x / 64.0f;
        }
        previous = glyph;
        // A glyph that fails to load adds neither advance nor tracking.
        if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) != 0)
            continue;
        if (canvas && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            // Bitmaps land on whole pixels, but pen keeps its fraction, so rounding errors do not
            // add up along the line.
            const int left = int(std::lround(x + pen)) + face->glyph->bitmap_left;
            const int top = int(std::lround(baseline)) - face->glyph->bitmap_top;
            for (unsigned row = 0; row < bitmap.rows; ++row)
                for (unsigned col = 0; col < bitmap.width; ++col) {
                    // Rows are pitch bytes apart, which may be more than the bitmap's width.
                    const unsigned char v = bitmap.buffer[int(row) * bitmap.pitch + int(col)];
                    if (v)
                        canvas->plot(left + int(col), top + int(row), color, v / 255.0f, mode);
                }
        }
        pen += face->glyph->advance.x / 64.0f;
        if (i + 1 < codes.size())
            pen += tracking;
    }
    return pen;
}

} // namespace imagekit
