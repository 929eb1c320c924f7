// swfReaderDefinitions.cpp -- the bodies of the definition tags: shapes
// (bounds, outline extents, last solid fill colour), texts and fonts.
#include "swf/swfReader.h"

#include "swf/swfTimeline.h"

// Reads a fill array and then a line array, leaving the position just past both, which readShape
// relies on for the records that follow. colorOut receives the solid fill colour and may be null;
// when no solid fill turns up it is left as it was.
void swfReader::readStyleArrays(bool withAlpha, float* colorOut)
{
    // A count byte of 255 is an escape: the real count follows in 16 bits, so 300 fills are stored
    // as 255 and then 300. The overrun test in the loop stops a cut-off tag from spinning through
    // a large count.
    unsigned fills = readByte();
    if (fills == 255)
        fills = readU16();
    for (unsigned i = 0; i < fills && !overrun; ++i) {
        const unsigned type = readByte();
        if (type & 0x10) { // gradient
            readMatrix();
            const unsigned stops = readByte();
            for (unsigned k = 0; k < stops && !overrun; ++k) {
                readByte(); // ratio
                readColor(withAlpha);
            }
        } else if (type & 0x40) { // bitmap
            readU16();
            readMatrix();
        } else { // solid: the last one of the array wins
            // The colour is packed with alpha in the top byte: 0xFF336699 gives 0.2, 0.4, 0.6 and
            // alpha 1.0. A colour that ran past the data is not stored.
            const uint32_t c = readColor(withAlpha);
            if (colorOut && !overrun) {
                colorOut[0] = (c >> 16 & 0xFF) / 255.0f;
                colorOut[1] = (c >> 8 & 0xFF) / 255.0f;
                colorOut[2] = (c & 0xFF) / 255.0f;
                colorOut[3] = (c >> 24) / 255.0f;
            }
        }
    }
    unsigned lines = readByte();
    if (lines == 255)
        lines = readU16();
    // Line styles are read only to get past them; nothing of them is kept.
    for (unsigned i = 0; i < lines && !overrun; ++i) {
        readU16(); // width
        readColor(withAlpha);
    }
}

// Walks the whole outline but keeps only its box and one fill colour. Nothing reaches the timeline
// until the end record is read, so a shape that overruns leaves no character.
void swfReader::readShape(bool withAlpha)
{
    const int id = int(readU16());
    const swfRect bounds = readRect();
    // Opaque black when the first array has no solid fill.
    float color[4] = {0, 0, 0, 1};
    readStyleArrays(withAlpha, color);
    // The edge records are a bit stream that starts on a byte boundary, opening with the widths of
    // the style indices. Those widths stay in force until a record brings new styles.
    alignToByte();
    fillBits = readBits(4);
    lineBits = readBits(4);

    // Follow the pen (twips) to find the box of the outline; the origin is
    // always inside. Sums wrap instead of overflowing on absurd outlines.
    int penX = 0, penY = 0;
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    auto add = [](int a, int b) { return int(unsigned(a) + unsigned(b)); };
    for (bool end = false; !end && !overrun;) {
        if (readBits(1) == 0) {
            const unsigned flags = readBits(5);
            // A zero type bit followed by five zero flag bits is the end record.
            end = flags == 0;
            if (flags & 0x01) { // move to
                const unsigned n = readBits(5);
                // A move is measured from the shape's origin, not from the pen, so it assigns
                // where the edges add.
                penX = readSignedBits(n);
                penY = readSignedBits(n);
            }
            // The style indices are unused but must be read in this order, with the old widths,
            // before any new style arrays in the same record.
            if (flags & 0x02)
                readBits(fillBits);
            if (flags & 0x04)
                readBits(fillBits);
            if (flags & 0x08)
                readBits(lineBits);
            if (flags & 0x10) { // new styles: the shape's colour stays
                readStyleArrays(withAlpha, nullptr);
                fillBits = readBits(4);
                lineBits = readBits(4);
            }
        } else {
            const bool straight = readBits(1) != 0;
            // The file stores the width less two: a stored 5 means deltas of 7 bits.
            const unsigned n = readBits(4) + 2;
            if (straight) {
                if (readBits(1)) { // general line
                    penX = add(penX, readSignedBits(n));
                    penY = add(penY, readSignedBits(n));
                } else if (readBits(1)) { // vertical
                    penY = add(penY, readSignedBits(n));
                } else { // horizontal
                    penX = add(penX, readSignedBits(n));
                }
            } else { // curve: control delta, then anchor delta
                // Each delta starts where the previous one ended: a control delta of (100, 0) and
                // an anchor delta of (50, 20) move the pen by (150, 20).
                penX = add(penX, readSignedBits(n));
                penY = add(penY, readSignedBits(n));
                penX = add(penX, readSignedBits(n));
                penY = add(penY, readSignedBits(n));
            }
        }
        minX = penX < minX ? penX : minX;
        maxX = penX > maxX ? penX : maxX;
        minY = penY < minY ? penY : minY;
        maxY = penY > maxY ? penY : maxY;
    }
    if (overrun)
        return;
    timeline->addShape(id, bounds, minX, minY, maxX, maxY);
    // Has to follow addShape, since setColor does nothing for an id that is not in the table.
    timeline->setColor(id, color[0], color[1], color[2], color[3]);
}

// Registers the text first and then fills it from its records, so a text cut off among the records
// stays defined with what was read up to there.
void swfReader::readText()
{
    const int id = int(readU16());
    const swfRect bounds = readRect();
    const swfMatrix matrix = readMatrix();
    const unsigned glyphBits = readByte();
    const unsigned advanceBits = readByte();
    if (overrun)
        return;
    timeline->addText(id, bounds, matrix);
    // An id taken by an earlier shape keeps that shape: no text fields then.
    swfText* text = dynamic_cast<swfText*>(timeline->findCharacter(id));

    for (;;) {
        const unsigned b = readByte();
        if (b == 0 || overrun)
            return;
        if (b & 0x80) { // style record
            const bool hasFont = b & 0x08;
            // Font id, colour, offsets and height are read in file order, each only if its flag is
            // set. They are read even when there is no text to fill, to keep the position right
            // for the next record.
            const unsigned fontId = hasFont ? readU16() : 0;
            unsigned rgb[3] = {0, 0, 0};
            if (b & 0x04)
                for (unsigned& c : rgb)
                    c = readByte();
            const unsigned x = (b & 0x01) ? readU16() : 0;
            const unsigned y = (b & 0x02) ? readU16() : 0;
            const unsigned textHeight = hasFont ? readU16() : 0;
            if (!text || overrun)
                continue;
            if (hasFont) {
                text->fontId = int(fontId);
                text->textHeight = int(textHeight);
            }
            if (b & 0x04)
                for (int i = 0; i < 3; ++i)
                    text->baseColor[i] = rgb[i] / 256.0f;
            if (b & 0x01)
                text->xOffset = int(x);
            if (b & 0x02)
                text->yOffset = int(y);
        } else { // glyph record; one that overfills the slots is skipped
            const bool fits = b <= unsigned(swfText::maxGlyphs);
            for (unsigned i = 0; i < b && !overrun; ++i) {
                const unsigned glyph = readBits(glyphBits);
                readBits(advanceBits);
                // Every record that fits writes from slot 0, so the glyphs of the last such record
                // remain. glyphCount is set only once the record has been read whole.
                if (fits && text)
                    text->glyphs[i] = int(glyph);
            }
            if (fits && text && !overrun)
                text->glyphCount = int(b);
        }
    }
}

// The font opens with a table of 16-bit offsets, and the first offset equals the table's size in
// bytes. Half of it is the glyph count: 20 gives 10 glyphs. readFontInfo needs this count, so the
// font must come before its info.
void swfReader::readFont()
{
    const unsigned id = readU16();
    const unsigned firstOffset = readU16();
    if (!overrun && id < unsigned(fontIdLimit))
        glyphCounts[id] = int(firstOffset / 2);
}

void swfReader::readFontInfo()
{
    const unsigned id = readU16();
    if (overrun || id >= unsigned(fontIdLimit))
        return;
    std::string name;
    const unsigned nameLength = readByte();
    for (unsigned i = 0; i < nameLength && !overrun; ++i)
        name += char(readByte());
    const unsigned flags = readByte();
    std::string codes;
    // One code per glyph, in glyph order. Wide codes keep only their low byte, so 0x0141 is stored
    // as 0x41.
    for (int i = 0; i < glyphCounts[id] && !overrun; ++i)
        codes += char((flags & 0x01) ? readU16() & 0xFF : readByte());
    if (!overrun)
        timeline->addFont(int(id), name, codes);
}
