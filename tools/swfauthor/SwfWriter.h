// SwfWriter.h -- writes uncompressed SWF files (signature FWS): bit-packed
// records, the tags the player reads, sprites, and raw tags for files that
// are wrong on purpose (tests, fuzzing seeds).
//
// Everything is in the file's own units: twips (1/20 pixel) for coordinates,
// 16.16 fixed point for matrix scale and rotation terms, 8.8 for colour
// multiply terms and 1/256 for colour add terms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace swfauthor {

using Bytes = std::vector<unsigned char>;

// Bits are written from the most significant end of each byte.
class BitWriter {
public:
    void bits(uint32_t value, unsigned n);
    void signedBits(int32_t value, unsigned n);
    void align(); // pads the current byte with zero bits
    void byte(unsigned value);
    void u16(unsigned value);
    void u32(uint32_t value);
    void string(const std::string& text); // with its terminating zero
    void append(const Bytes& bytes);
    const Bytes& data(); // aligned first

private:
    Bytes out;
    unsigned usedBits = 0; // bits used in the last byte, 0..7
};

// Smallest field width that holds every value as a signed bit field.
unsigned signedWidth(std::initializer_list<int> values);

struct Rect {
    int xMin = 0, xMax = 0, yMin = 0, yMax = 0; // twips
};

struct Matrix {
    int scaleX = 65536, rotateSkew0 = 0, rotateSkew1 = 0, scaleY = 65536; // 16.16
    int translateX = 0, translateY = 0;                                   // twips
    // Scale, then rotation by degrees (clockwise on screen), then a
    // translation in pixels; terms rounded to the file's units.
    static Matrix make(double scaleX, double scaleY, double degrees, double xPixels, double yPixels);
};

struct ColorTransform {
    int multiply[4] = {256, 256, 256, 256}; // r, g, b, a; 8.8
    int add[4] = {0, 0, 0, 0};              // r, g, b, a; 1/256
    // From multipliers and offsets in 0..1 units.
    static ColorTransform make(const double multiply[4], const double add[4]);
};

struct Rgba {
    unsigned char r = 0, g = 0, b = 0, a = 255;
};

void writeRect(BitWriter& w, const Rect& r);
void writeMatrix(BitWriter& w, const Matrix& m);
void writeColorTransform(BitWriter& w, const ColorTransform& c, bool withAlpha);
void writeColor(BitWriter& w, const Rgba& c, bool withAlpha);

struct FillStyle {
    enum Type { solid, gradient, bitmap } type = solid;
    Rgba color;                              // solid
    std::vector<std::pair<int, Rgba>> stops; // gradient: ratio 0..255, colour
    int bitmapId = 0;                        // bitmap
};

// One outline record. moveTo is absolute; line and curve are deltas.
struct ShapeRecord {
    enum Type { moveTo, line, curve } type = line;
    int x = 0, y = 0;               // twips: target, or (anchor) delta
    int controlX = 0, controlY = 0; // curve: control delta
};

struct Shape {
    int id = 1;
    Rect bounds;
    std::vector<FillStyle> fills;
    std::vector<Rgba> lines;            // line styles, 1 pixel wide
    std::vector<ShapeRecord> outline;   // the end record is added
    // A solid-filled rectangle from (x0, y0) to (x1, y1) twips.
    static Shape box(int id, int x0, int y0, int x1, int y1, Rgba fill);
    // A solid-filled closed polygon through the points (twips).
    static Shape polygon(int id, const std::vector<std::pair<int, int>>& points, Rgba fill);
};

struct Text {
    int id = 1;
    Rect bounds;
    Matrix matrix;
    std::optional<int> fontId;  // with the text height
    int textHeight = 240;       // twips
    std::optional<Rgba> color;  // RGB only
    std::optional<int> xOffset, yOffset;
    std::vector<std::vector<int>> glyphRecords; // glyph indices per record
};

// An action list for DoAction; the end code is added by bytes().
class Actions {
public:
    Actions& getUrl(const std::string& url, const std::string& target);
    Actions& push(const std::string& text);
    Actions& pushNumber(float value); // a Push whose value is not a string
    Actions& getUrl2();
    Actions& raw(unsigned code, const Bytes& body); // body only when code & 0x80
    // The form Flash writes for fscommand: Push "fscommand:", Push text, GetURL2.
    Actions& fscommand(const std::string& text);
    Bytes bytes() const;

private:
    Bytes out;
};

class TagStream {
public:
    // A tag with the short header form when it fits, unless longForm.
    void tag(int code, const Bytes& body, bool longForm = false);
    // A header alone, with any length at all (for files that lie).
    void header(int code, uint32_t length, bool longForm = false);
    void raw(const Bytes& bytes);

    void end() { tag(0, {}); }
    void showFrame() { tag(1, {}); }
    void defineShape(int version, const Shape& shape); // version 1, 2 or 3
    void defineText(const Text& text);
    void defineFont(int id, int glyphCount);
    void defineFontInfo(int id, const std::string& name, const std::vector<int>& codes, bool wideCodes);
    void placeObject(int characterId, int depth, const Matrix& m,
                     const std::optional<ColorTransform>& c = std::nullopt);
    // flags: move (0x01) when asked; the character, matrix and colour
    // transform flags from what is given.
    void placeObject2(int depth, std::optional<int> characterId, const std::optional<Matrix>& m,
                      const std::optional<ColorTransform>& c, bool move = false);
    void removeObject(int characterId, int depth);
    void removeObject2(int depth);
    void doAction(const Actions& actions);
    void defineSprite(int id, int frameCount, const TagStream& body);

    const Bytes& bytes() const { return out; }

private:
    Bytes out;
};

struct Header {
    double width = 640, height = 480; // pixels
    double frameRate = 25;            // frames per second, 8.8 in the file
    int frameCount = 1;
    int version = 6;
};

// Header and tags; the length field is the size of the whole file.
Bytes makeSwf(const Header& header, const TagStream& tags);

} // namespace swfauthor
