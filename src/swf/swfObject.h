// swfObject.h -- the characters of an animation (shapes and texts) and the
// display objects cloned from them, plus the font records.
//
// A character keeps no geometry: only its bounds, the box its outline spans
// and a colour. Display objects are flat copies (clone) that place commands
// then move and tint (applyMatrix, applyColorTransform).
#pragma once

#include "swf/swfRecords.h"

#include <string>

class swfObject {
public:
    enum Kind { text = 1, shape = 2 };

    virtual ~swfObject() = default;
    // A new object of the same class with every field equal to this one's.
    virtual swfObject* clone() const = 0;

    // position = translation in pixels; transformedCorners = the corners (twips)
    // under the linear part plus that pixel translation. Starts from the
    // untransformed corners every time.
    void applyMatrix(const swfMatrix& m);
    // color = multiply * baseColor + add, unclamped, from baseColor every time.
    void applyColorTransform(const swfColorTransform& c);

    // Bounds size and box in pixels from a rectangle in twips.
    void setBounds(const swfRect& bounds);

    float baseColor[4] = {0, 0, 0, 1};   // r, g, b, a of the character, 0..1
    float color[4] = {0, 0, 0, 1};       // baseColor after the last colour transform
    float textTranslation[2] = {0, 0};   // texts: DefineText translation, pixels
    float position[2] = {0, 0};          // translation of the last matrix, pixels
    float width = 0, height = 0;         // bounds size, pixels
    float boundsMin[3] = {0, 0, 0};      // pixels
    float boundsMax[3] = {0, 0, 0};      // pixels
    float corners[4][2] = {};            // twips
    float transformedCorners[4][2] = {}; // see applyMatrix
    int id = 0;                          // character id
    int kind = 0;                        // Kind
};

class swfShape : public swfObject {
public:
    // Extents are the box spanned by the outline's pen positions, in twips;
    // it always contains the origin.
    swfShape(int id, const swfRect& bounds, int minX, int minY, int maxX, int maxY);
    swfObject* clone() const override { return new swfShape(*this); }

    float extentsMin[3] = {0, 0, 0}; // pixels
    float extentsMax[3] = {0, 0, 0}; // pixels
};

class swfText : public swfObject {
public:
    static const int maxGlyphs = 100;

    swfText(int id, const swfRect& bounds, const swfMatrix& matrix);
    swfObject* clone() const override { return new swfText(*this); }

    int glyphCount = 0;           // glyphs of the last glyph record, 0..maxGlyphs
    int glyphs[maxGlyphs] = {};   // glyph indices
    int textHeight = 0;           // twips
    int xOffset = 0, yOffset = 0; // twips
    int fontId = 0;
};

// A font table entry: nothing in the player reads it beyond the dump tool.
struct swfFont {
    int id = 0;
    std::string name;
    std::string codes; // the low byte of each glyph's character code
};
