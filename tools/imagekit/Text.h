// Text.h -- anti-aliased text on a Canvas with FreeType and the DejaVu fonts.
//
// The fonts come from the Debian package fonts-dejavu-core. Text is UTF-8;
// glyphs are placed with the font's kerning and rendered as 8-bit coverage,
// then landed on the canvas like any other coverage (Add or Over). For
// glowing text draw it into a layer, blur a copy and add both (see the
// loading picture's generator).
#pragma once

#include "Canvas.h"

#include <string>

namespace imagekit {

// Full path of a DejaVu font file, e.g. fontPath("DejaVuSans-Bold.ttf").
std::string fontPath(const std::string& fileName);

class Font {
public:
    // `pixelSize`: the em height in pixels. ok() is false when the file cannot be loaded.
    Font(const std::string& path, float pixelSize);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    bool ok() const { return face_ != nullptr; }
    float ascent() const;  // pixels above the baseline
    float descent() const; // pixels below the baseline (positive)

    // Advance width of the text in pixels, with kerning and `tracking`
    // extra pixels after every glyph but the last.
    float measure(const std::string& utf8, float tracking = 0) const;

    // Draws with the pen starting at (x, baseline); returns the advance.
    float draw(Canvas& canvas, float x, float baseline, const std::string& utf8, Color color,
               Mode mode = Mode::Over, float tracking = 0) const;
    // Draws centred horizontally on centreX.
    void drawCentred(Canvas& canvas, float centreX, float baseline, const std::string& utf8, Color color,
                     Mode mode = Mode::Over, float tracking = 0) const;

private:
    float run(Canvas* canvas, float x, float baseline, const std::string& utf8, Color color, Mode mode,
              float tracking) const;
    void* library_ = nullptr; // FT_Library
    void* face_ = nullptr;    // FT_Face
};

} // namespace imagekit
