// SwfWriter.cpp -- bit packing, records and tags of uncompressed SWF files.
#include "SwfWriter.h"

#include <algorithm>
#include <cmath>

namespace swfauthor {

namespace {

// Colour transform terms have at most 15 bits (a 4-bit width field).
int clampTerm(long v)
{
    // Holds terms to the signed 15-bit range, because 15 is the largest width the 4-bit field can
    // state. A term of 20000 becomes 16383.
    return int(std::max(-16384L, std::min(16383L, v)));
}

// Counts the bits up to the highest one set: 0 needs 0 bits, 1 needs 1, and 2 or 3 need 2. The
// test on n comes first because shifting a 32-bit value by 32 is undefined.
unsigned unsignedWidth(unsigned value)
{
    unsigned n = 0;
    while (n < 32 && (value >> n) != 0)
        ++n;
    return n;
}

// Splits a straight or curved delta that does not fit the 17 bits an edge
// record can hold.
void splitLongEdges(std::vector<ShapeRecord>& records)
{
    // 65535 is the largest positive value of a signed 17-bit field. The same limit is used for
    // negative deltas.
    const int limit = 65535;
    std::vector<ShapeRecord> out;
    for (const ShapeRecord& r : records) {
        // Moves pass through whole, since they are absolute and their record has a 5-bit width
        // field with room for larger values.
        if (r.type == ShapeRecord::moveTo ||
            (std::abs(r.x) <= limit && std::abs(r.y) <= limit &&
             std::abs(r.controlX) <= limit && std::abs(r.controlY) <= limit)) {
            out.push_back(r);
            continue;
        }
        // The second piece is the remainder rather than another half, so the two always add up to
        // the original delta even when it is odd. 131073 gives 65536 and 65537.
        ShapeRecord half = r;
        half.x /= 2, half.y /= 2, half.controlX /= 2, half.controlY /= 2;
        ShapeRecord rest = r;
        rest.x -= half.x, rest.y -= half.y, rest.controlX -= half.controlX, rest.controlY -= half.controlY;
        std::vector<ShapeRecord> pieces{half, rest};
        // One halving may not be enough, so the pieces go through the same test again. 65536 and
        // 65537 are both over the limit and are each split once more.
        splitLongEdges(pieces);
        out.insert(out.end(), pieces.begin(), pieces.end());
    }
    records.swap(out);
}

// Writes the fill styles, then the line styles, each list led by its count. The order of the
// entries matters, because edges refer to styles by position, counted from 1.
void writeStyleArrays(BitWriter& w, const Shape& shape, bool withAlpha)
{
    const size_t fills = shape.fills.size();
    // A count byte of 255 announces a 16-bit count, so a list of exactly 255 entries must use the
    // long form too.
    if (fills >= 255) {
        w.byte(255);
        w.u16(unsigned(fills));
    } else {
        w.byte(unsigned(fills));
    }
    for (const FillStyle& fill : shape.fills) {
        switch (fill.type) {
        case FillStyle::solid:
            w.byte(0x00);
            writeColor(w, fill.color, withAlpha);
            break;
        case FillStyle::gradient:
            w.byte(0x10);
            // The default Matrix is the identity, so the gradient gets no scale, rotation or
            // offset from here.
            writeMatrix(w, Matrix());
            w.byte(unsigned(fill.stops.size()));
            for (const auto& stop : fill.stops) {
                w.byte(unsigned(stop.first));
                writeColor(w, stop.second, withAlpha);
            }
            break;
        case FillStyle::bitmap:
            w.byte(0x41);
            w.u16(unsigned(fill.bitmapId));
            writeMatrix(w, Matrix());
            break;
        }
    }
    const size_t lines = shape.lines.size();
    if (lines >= 255) {
        w.byte(255);
        w.u16(unsigned(lines));
    } else {
        w.byte(unsigned(lines));
    }
    for (const Rgba& line : shape.lines) {
        // The width is in twips, so 20 is one pixel.
        w.u16(20);
        writeColor(w, line, withAlpha);
    }
}

} // namespace

// Takes the low n bits of value, highest first, and opens a new byte only when a bit needs it.
// From an aligned start, bits(5, 3) and then bits(1, 1) give 1011 0000, or 0xB0. With n at 0
// nothing is written.
void BitWriter::bits(uint32_t value, unsigned n)
{
    for (unsigned i = n; i-- > 0;) {
        // Fields wider than 32 bits get leading zeros, since a shift by 32 or more is undefined.
        const unsigned bit = i < 32 ? (value >> i) & 1 : 0;
        if (usedBits == 0)
            out.push_back(0);
        out.back() |= (unsigned char)(bit << (7 - usedBits));
        usedBits = (usedBits + 1) % 8;
    }
}

// The cast keeps the two's complement pattern, and the low n bits of it are the signed field. -1
// in 3 bits is 111. The caller must pick an n that holds the value, usually with signedWidth.
void BitWriter::signedBits(int32_t value, unsigned n)
{
    bits(uint32_t(value), n);
}

void BitWriter::align()
{
    // New bytes start as zero, so forgetting the position is all the padding needed. Repeated
    // calls add nothing.
    usedBits = 0;
}

// Whole bytes start on a byte boundary, so any bits left in the current byte are skipped first.
// u16, u32 and string inherit this.
void BitWriter::byte(unsigned value)
{
    align();
    out.push_back((unsigned char)(value & 0xFF));
}

// Low byte first: 0x1234 is stored as 34 12. Higher bits of a larger value are dropped.
void BitWriter::u16(unsigned value)
{
    byte(value & 0xFF);
    byte(value >> 8 & 0xFF);
}

void BitWriter::u32(uint32_t value)
{
    u16(value & 0xFFFF);
    u16(value >> 16);
}

// The text is stored without a length, so a zero inside it would end the string early for a
// reader.
void BitWriter::string(const std::string& text)
{
    for (char c : text)
        byte((unsigned char)c);
    byte(0);
}

void BitWriter::append(const Bytes& bytes)
{
    align();
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Returns the writer's own buffer, not a copy. Further writes can move it, so iterators from an
// earlier call must not be kept across them.
const Bytes& BitWriter::data()
{
    align();
    return out;
}

// A width of k holds -2^(k-1) to 2^(k-1)-1, so -1 needs 1 bit, 1 needs 2 and 65535 needs 17. Zeros
// need no bits, and a list of zeros gives 0, which the record writers use to store empty fields.
unsigned signedWidth(std::initializer_list<int> values)
{
    unsigned n = 0;
    for (int v : values) {
        if (v == 0)
            continue;
        unsigned k = 1;
        while (k < 32 && !(v >= -(1LL << (k - 1)) && v < (1LL << (k - 1))))
            ++k;
        n = std::max(n, k);
    }
    return n;
}

// The sine terms carry the scale of their own axis, which puts scaling before rotation. At scale 1
// and 90 degrees both scale terms round to 0, rotateSkew0 is 65536 and rotateSkew1 is -65536.
Matrix Matrix::make(double sx, double sy, double degrees, double x, double y)
{
    const double r = degrees * 3.14159265358979 / 180.0;
    Matrix m;
    m.scaleX = int(std::lround(sx * std::cos(r) * 65536));
    m.rotateSkew0 = int(std::lround(sx * std::sin(r) * 65536));
    m.rotateSkew1 = int(std::lround(-sy * std::sin(r) * 65536));
    m.scaleY = int(std::lround(sy * std::cos(r) * 65536));
    m.translateX = int(std::lround(x * 20));
    m.translateY = int(std::lround(y * 20));
    return m;
}

// A multiplier of 1.0 becomes 256 and an offset of 0.5 becomes 128. Values beyond the field range
// are clamped, not wrapped.
ColorTransform ColorTransform::make(const double multiply[4], const double add[4])
{
    ColorTransform c;
    for (int i = 0; i < 4; ++i) {
        c.multiply[i] = clampTerm(std::lround(multiply[i] * 256));
        c.add[i] = clampTerm(std::lround(add[i] * 256));
    }
    return c;
}

// All four values share one width. For 0 to 12800 by 0 to 9600 twips that is 15 bits, so the
// record takes 5 + 4 * 15 = 65 bits and is padded to 9 bytes.
void writeRect(BitWriter& w, const Rect& r)
{
    w.align();
    const unsigned n = signedWidth({r.xMin, r.xMax, r.yMin, r.yMax});
    w.bits(n, 5);
    w.signedBits(r.xMin, n);
    w.signedBits(r.xMax, n);
    w.signedBits(r.yMin, n);
    w.signedBits(r.yMax, n);
    w.align();
}

// Scale and rotation are left out when they have no effect, each behind a flag bit, while the
// translation is always there. The identity takes 1 + 1 + 5 zero bits, a single zero byte.
void writeMatrix(BitWriter& w, const Matrix& m)
{
    w.align();
    // The two scale terms are stored as a pair, so one of them differing from 1.0 brings in both.
    const bool hasScale = m.scaleX != 65536 || m.scaleY != 65536;
    w.bits(hasScale, 1);
    if (hasScale) {
        const unsigned n = signedWidth({m.scaleX, m.scaleY});
        w.bits(n, 5);
        w.signedBits(m.scaleX, n);
        w.signedBits(m.scaleY, n);
    }
    const bool hasRotate = m.rotateSkew0 != 0 || m.rotateSkew1 != 0;
    w.bits(hasRotate, 1);
    if (hasRotate) {
        const unsigned n = signedWidth({m.rotateSkew0, m.rotateSkew1});
        w.bits(n, 5);
        w.signedBits(m.rotateSkew0, n);
        w.signedBits(m.rotateSkew1, n);
    }
    const unsigned n = signedWidth({m.translateX, m.translateY});
    w.bits(n, 5);
    w.signedBits(m.translateX, n);
    w.signedBits(m.translateY, n);
    w.align();
}

// Without alpha the fourth terms are ignored entirely: they set no flag and do not widen the
// fields.
void writeColorTransform(BitWriter& w, const ColorTransform& c, bool withAlpha)
{
    const int terms = withAlpha ? 4 : 3;
    bool hasMultiply = false, hasAdd = false;
    unsigned n = 0;
    for (int i = 0; i < terms; ++i) {
        hasMultiply = hasMultiply || c.multiply[i] != 256;
        hasAdd = hasAdd || c.add[i] != 0;
    }
    for (int i = 0; i < terms; ++i) {
        // Only groups that will be written count towards the shared width. A multiply term of 256
        // needs 10 bits, but if all of them are 256 the group is absent. Clamping again covers
        // terms set directly instead of through make.
        if (hasMultiply)
            n = std::max(n, signedWidth({clampTerm(c.multiply[i])}));
        if (hasAdd)
            n = std::max(n, signedWidth({clampTerm(c.add[i])}));
    }
    w.align();
    // The add flag comes before the multiply flag, yet the multiply terms below come before the
    // add terms. The format fixes both orders.
    w.bits(hasAdd, 1);
    w.bits(hasMultiply, 1);
    w.bits(n, 4);
    if (hasMultiply)
        for (int i = 0; i < terms; ++i)
            w.signedBits(clampTerm(c.multiply[i]), n);
    if (hasAdd)
        for (int i = 0; i < terms; ++i)
            w.signedBits(clampTerm(c.add[i]), n);
    w.align();
}

void writeColor(BitWriter& w, const Rgba& c, bool withAlpha)
{
    w.byte(c.r);
    w.byte(c.g);
    w.byte(c.b);
    if (withAlpha)
        w.byte(c.a);
}

Shape Shape::box(int id, int x0, int y0, int x1, int y1, Rgba fill)
{
    return polygon(id, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, fill);
}

// Turns absolute points into one move and a chain of deltas, and gathers the bounds on the way.
// With no points the shape keeps its id and fill but has no outline and zero bounds.
Shape Shape::polygon(int id, const std::vector<std::pair<int, int>>& points, Rgba fill)
{
    Shape s;
    s.id = id;
    s.fills.push_back(FillStyle{FillStyle::solid, fill, {}, 0});
    if (points.empty())
        return s;
    int x0 = points[0].first, y0 = points[0].second, x1 = x0, y1 = y0;
    s.outline.push_back(ShapeRecord{ShapeRecord::moveTo, x0, y0, 0, 0});
    // Runs one step past the last point, where the modulo leads back to the first, so the outline
    // closes. Four points give four lines.
    for (size_t i = 1; i <= points.size(); ++i) {
        const auto& from = points[i - 1];
        const auto& to = points[i % points.size()];
        s.outline.push_back(ShapeRecord{ShapeRecord::line, to.first - from.first,
                                        to.second - from.second, 0, 0});
        x0 = std::min(x0, to.first), x1 = std::max(x1, to.first);
        y0 = std::min(y0, to.second), y1 = std::max(y1, to.second);
    }
    s.bounds = Rect{x0, x1, y0, y1};
    return s;
}

Actions& Actions::getUrl(const std::string& url, const std::string& target)
{
    BitWriter w;
    w.byte(0x83);
    // The 2 counts the terminating zeros of both strings.
    w.u16(unsigned(url.size() + target.size() + 2));
    w.string(url);
    w.string(target);
    out.insert(out.end(), w.data().begin(), w.data().end());
    return *this;
}

Actions& Actions::push(const std::string& text)
{
    BitWriter w;
    w.byte(0x96);
    // The length covers the type byte, the text and its terminating zero: "abc" gives 5.
    w.u16(unsigned(text.size() + 2));
    w.byte(0); // string value
    w.string(text);
    out.insert(out.end(), w.data().begin(), w.data().end());
    return *this;
}

// The body is a type byte of 1, where push writes 0 for a string, followed by the float's bit
// pattern, copied without conversion.
Actions& Actions::pushNumber(float value)
{
    unsigned char raw[4];
    static_assert(sizeof value == 4, "32-bit float");
    std::copy_n(reinterpret_cast<const unsigned char*>(&value), 4, raw);
    return this->raw(0x96, Bytes{1, raw[0], raw[1], raw[2], raw[3]});
}

Actions& Actions::getUrl2()
{
    return raw(0x9A, Bytes{0});
}

Actions& Actions::raw(unsigned code, const Bytes& body)
{
    out.push_back((unsigned char)code);
    // Codes from 0x80 up carry a 16-bit length and a body. Lower codes are a single byte, and a
    // body given with them is ignored.
    if (code & 0x80) {
        out.push_back((unsigned char)(body.size() & 0xFF));
        out.push_back((unsigned char)(body.size() >> 8 & 0xFF));
        out.insert(out.end(), body.begin(), body.end());
    }
    return *this;
}

Actions& Actions::fscommand(const std::string& text)
{
    // GetURL2 takes its target from the top of the stack and the address beneath it, so
    // "fscommand:" must be pushed first.
    return push("fscommand:").push(text).getUrl2();
}

Bytes Actions::bytes() const
{
    // The end code goes on a copy, so the list can still grow and bytes() can be called again.
    Bytes b = out;
    b.push_back(0);
    return b;
}

void TagStream::header(int code, uint32_t length, bool longForm)
{
    BitWriter w;
    // The short form packs the code above a 6-bit length: code 2 with 10 bytes is 2 * 64 + 10 =
    // 138. A length of 63 is the mark of the long form, so a body of exactly 63 bytes has to use
    // it.
    if (!longForm && length < 63) {
        w.u16(unsigned(code) << 6 | length);
    } else {
        w.u16(unsigned(code) << 6 | 63);
        w.u32(length);
    }
    raw(w.data());
}

void TagStream::tag(int code, const Bytes& body, bool longForm)
{
    header(code, uint32_t(body.size()), longForm);
    raw(body);
}

void TagStream::raw(const Bytes& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Builds the body in the order a reader needs it: styles, then the index widths that follow from
// their counts, then the edges. An outline should begin with a moveTo, since only a move in first
// place selects the fill.
void TagStream::defineShape(int version, const Shape& shape)
{
    const bool withAlpha = version == 3;
    BitWriter w;
    w.u16(unsigned(shape.id));
    writeRect(w, shape.bounds);
    writeStyleArrays(w, shape, withAlpha);
    const unsigned fillBits = unsignedWidth(unsigned(shape.fills.size()));
    const unsigned lineBits = unsignedWidth(unsigned(shape.lines.size()));
    w.bits(fillBits, 4);
    w.bits(lineBits, 4);

    std::vector<ShapeRecord> records = shape.outline;
    // Must run before the records are written, because the edge width field below cannot express
    // more than 17 bits.
    splitLongEdges(records);
    bool first = true;
    for (const ShapeRecord& r : records) {
        if (r.type == ShapeRecord::moveTo) {
            // The first move selects fill style 1 for what follows.
            const bool selectFill = first && !shape.fills.empty();
            w.bits(0, 1);
            // The move flag is always set, so this record can never look like the all-zero end
            // record.
            w.bits(0x01 | (selectFill ? 0x04 : 0), 5);
            const unsigned n = std::max(1u, signedWidth({r.x, r.y}));
            w.bits(n, 5);
            w.signedBits(r.x, n);
            w.signedBits(r.y, n);
            if (selectFill)
                w.bits(1, fillBits);
        } else if (r.type == ShapeRecord::line) {
            // The field stores the width less 2 in 4 bits, so it covers 2 to 17. The minimum of 2
            // keeps the subtraction from going below zero.
            const unsigned n = std::max(2u, signedWidth({r.x, r.y}));
            w.bits(1, 1); // edge
            w.bits(1, 1); // straight
            w.bits(n - 2, 4);
            // A line along one axis stores only that delta. A line of zero length falls into the
            // vertical branch and stores 0.
            if (r.x != 0 && r.y != 0) {
                w.bits(1, 1);
                w.signedBits(r.x, n);
                w.signedBits(r.y, n);
            } else if (r.x == 0) {
                w.bits(0, 1);
                w.bits(1, 1); // vertical
                w.signedBits(r.y, n);
            } else {
                w.bits(0, 1);
                w.bits(0, 1); // horizontal
                w.signedBits(r.x, n);
            }
        } else {
            const unsigned n = std::max(2u, signedWidth({r.controlX, r.controlY, r.x, r.y}));
            w.bits(1, 1);
            w.bits(0, 1); // curved
            w.bits(n - 2, 4);
            w.signedBits(r.controlX, n);
            w.signedBits(r.controlY, n);
            w.signedBits(r.x, n);
            w.signedBits(r.y, n);
        }
        first = false;
    }
    w.bits(0, 6); // end record
    tag(version == 1 ? 2 : version == 2 ? 22 : 32, w.data());
}

void TagStream::defineText(const Text& text)
{
    // All glyph indices share one width, stated ahead of the records, so the largest has to be
    // found first. If it is 5, each index takes 3 bits.
    int largest = 0;
    for (const auto& record : text.glyphRecords)
        for (int g : record)
            largest = std::max(largest, g);
    const unsigned glyphBits = std::max(1u, unsignedWidth(unsigned(largest)));
    const unsigned advanceBits = 8;

    BitWriter w;
    w.u16(unsigned(text.id));
    writeRect(w, text.bounds);
    writeMatrix(w, text.matrix);
    w.byte(glyphBits);
    w.byte(advanceBits);
    const unsigned flags = (text.fontId ? 0x08 : 0) | (text.color ? 0x04 : 0) |
                           (text.xOffset ? 0x01 : 0) | (text.yOffset ? 0x02 : 0);
    if (flags) {
        // The top bit tells a style record from a glyph record. Without any style settings the
        // whole record is left out.
        w.byte(0x80 | flags);
        if (text.fontId)
            w.u16(unsigned(*text.fontId));
        if (text.color) {
            w.byte(text.color->r);
            w.byte(text.color->g);
            w.byte(text.color->b);
        }
        if (text.xOffset)
            w.u16(unsigned(*text.xOffset));
        if (text.yOffset)
            w.u16(unsigned(*text.yOffset));
        // The height depends on the font flag but comes after the offsets.
        if (text.fontId)
            w.u16(unsigned(text.textHeight));
    }
    for (const auto& record : text.glyphRecords) {
        if (record.empty())
            continue; // a count of 0 would end the records
        w.byte(unsigned(record.size()) & 0x7F);
        for (int g : record) {
            w.bits(unsigned(g), glyphBits);
            // Every advance is 0, so the glyphs of a record do not move the pen.
            w.bits(0, advanceBits);
        }
    }
    w.byte(0);
    tag(11, w.data());
}

void TagStream::defineFont(int id, int glyphCount)
{
    // Each glyph is an empty outline: 1 fill bit, 0 line bits, end record.
    BitWriter w;
    w.u16(unsigned(id));
    // Offsets count from the start of this table, which takes 2 bytes per glyph, as does each
    // outline after it. Three glyphs give 6, 8 and 10.
    for (int i = 0; i < glyphCount; ++i)
        w.u16(unsigned(glyphCount * 2 + i * 2));
    for (int i = 0; i < glyphCount; ++i) {
        w.byte(0x10);
        w.byte(0x00);
    }
    tag(10, w.data());
}

void TagStream::defineFontInfo(int id, const std::string& name, const std::vector<int>& codes, bool wideCodes)
{
    BitWriter w;
    w.u16(unsigned(id));
    // The name has a length byte in front and no terminating zero, unlike BitWriter::string.
    w.byte(unsigned(name.size()));
    for (char c : name)
        w.byte((unsigned char)c);
    w.byte(wideCodes ? 0x01 : 0x00);
    // No count is written, so there should be one code for each glyph of the font, in glyph order.
    for (int code : codes) {
        if (wideCodes)
            w.u16(unsigned(code));
        else
            w.byte(unsigned(code));
    }
    tag(13, w.data());
}

void TagStream::placeObject(int characterId, int depth, const Matrix& m, const std::optional<ColorTransform>& c)
{
    BitWriter w;
    w.u16(unsigned(characterId));
    w.u16(unsigned(depth));
    writeMatrix(w, m);
    // This tag has no flag for the colour transform. A reader knows it is there from the bytes
    // left in the tag.
    if (c)
        writeColorTransform(w, *c, false);
    tag(4, w.data());
}

void TagStream::placeObject2(int depth, std::optional<int> characterId, const std::optional<Matrix>& m,
                             const std::optional<ColorTransform>& c, bool move)
{
    BitWriter w;
    // The flags tell a reader which of the optional parts follow, so they must match the writes
    // below. A character with a matrix gives 0x06, and a move with only a matrix 0x05.
    w.byte((move ? 0x01 : 0) | (characterId ? 0x02 : 0) | (m ? 0x04 : 0) | (c ? 0x08 : 0));
    w.u16(unsigned(depth));
    if (characterId)
        w.u16(unsigned(*characterId));
    if (m)
        writeMatrix(w, *m);
    if (c)
        writeColorTransform(w, *c, true);
    tag(26, w.data());
}

void TagStream::removeObject(int characterId, int depth)
{
    BitWriter w;
    w.u16(unsigned(characterId));
    w.u16(unsigned(depth));
    tag(5, w.data());
}

void TagStream::removeObject2(int depth)
{
    BitWriter w;
    w.u16(unsigned(depth));
    tag(28, w.data());
}

void TagStream::doAction(const Actions& actions)
{
    tag(12, actions.bytes());
}

void TagStream::defineSprite(int id, int frameCount, const TagStream& body)
{
    BitWriter w;
    w.u16(unsigned(id));
    w.u16(unsigned(frameCount));
    // The body goes in as it stands, so the caller must already have put its end tag there.
    // frameCount is not compared with the frames in the body.
    w.append(body.bytes());
    tag(39, w.data());
}

// The tags are copied unchanged, and no end tag is added here. The length is known only when
// everything is in place, so it starts as 0 and is patched afterwards.
Bytes makeSwf(const Header& header, const TagStream& tags)
{
    BitWriter w;
    w.byte('F');
    w.byte('W');
    w.byte('S');
    w.byte(unsigned(header.version));
    w.u32(0); // length, filled in below
    writeRect(w, Rect{0, int(std::lround(header.width * 20)), 0, int(std::lround(header.height * 20))});
    // 25 frames per second becomes 6400, stored as 00 19.
    w.u16(unsigned(std::lround(header.frameRate * 256)) & 0xFFFF);
    w.u16(unsigned(header.frameCount));
    w.append(tags.bytes());
    Bytes file = w.data();
    const uint32_t length = uint32_t(file.size());
    // The length field sits at offset 4, after the signature and version, low byte first.
    for (int i = 0; i < 4; ++i)
        file[4 + i] = (unsigned char)(length >> (8 * i) & 0xFF);
    return file;
}

} // namespace swfauthor
