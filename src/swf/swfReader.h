// swfReader.h -- reads the byte image of an uncompressed SWF file (signature
// FWS) into a swfTimeline: header values, character definitions, and per
// frame the display commands and command texts.
//
// The reader trusts nothing in the file: every read is checked against the
// end of the image, and a read that would pass it, or a tag whose length
// runs past the end of the image (or of its enclosing sprite), stops reading
// with what was recorded so far. Definition bodies are in
// swfReaderDefinitions.cpp, display-list and action bodies in
// swfReaderControl.cpp.
#pragma once

#include "swf/swfRecords.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class swfTimeline;

class swfReader {
public:
    static const int fontIdLimit = 265;  // font ids 0..264 have a glyph count
    static const int maxSpriteNesting = 32;

    // Parses the image at once into the timeline (not owned).
    swfReader(swfTimeline* timeline, const unsigned char* data, size_t size);
    // A reader over raw bytes for the primitive and record reads alone: no
    // header, no timeline, position 0.
    swfReader(const unsigned char* bytes, size_t size);

    // True when the header was accepted and the tag stream ended with End.
    bool parse(const unsigned char* data, size_t size);

    // Byte-aligned reads (each aligns first). Past the end: 0 and stopped().
    unsigned readByte();
    unsigned readU16();
    uint32_t readU32();
    std::string readString();
    uint32_t readColor(bool withAlpha); // alpha << 24 | r << 16 | g << 8 | b

    // Bit fields, most significant bit first; n may be anything up to 255,
    // the value keeps the field's low 32 bits.
    unsigned readBits(unsigned n);
    int readSignedBits(unsigned n);
    void alignToByte();

    swfRect readRect();
    swfMatrix readMatrix();
    swfColorTransform readColorTransform(bool withAlpha);

    // Reads a tag header and sets tagLength and tagEnd; returns the code.
    int readTagHeader();

    // Whether a read ran past the end of the image.
    bool stopped() const { return overrun; }
    // Why reading stopped before an End tag (empty when it did not).
    const std::string& problem() const { return stopReason; }
    // Tags skipped because the reader does not read them: code -> count.
    const std::map<int, int>& skippedTags() const { return skipped; }

    uint32_t fileLength = 0;  // header length field, bytes
    unsigned version = 0;     // header version byte, not used
    size_t position = 0;      // next byte to read
    size_t tagStreamStart = 0;
    size_t tagEnd = 0;        // just past the body of the current tag
    uint32_t tagLength = 0;   // body length of the current tag
    unsigned fillBits = 0, lineBits = 0; // style index widths in shape records

private:
    // One tag loop: the main stream, or the body of a DefineSprite ending at
    // `limit`. Returns false when reading has to stop altogether.
    bool tagLoop(bool nested, size_t limit, int nesting);
    void handleTag(int code, int frameIndex);
    void stop(const std::string& reason);

    // Definitions (swfReaderDefinitions.cpp).
    void readShape(bool withAlpha);
    void readStyleArrays(bool withAlpha, float* colorOut);
    void readText();
    void readFont();
    void readFontInfo();
    // Control tags (swfReaderControl.cpp).
    void readPlaceObject(int frameIndex);
    void readPlaceObject2(int frameIndex);
    void readRemoveObject(int frameIndex, bool withCharacter);
    void readDoAction(int frameIndex);

    swfTimeline* timeline = nullptr;
    std::vector<unsigned char> image; // the reader's own copy; freed after parse
    size_t imageEnd = 0;              // bytes of the image actually present
    unsigned bitsLeft = 0;            // 0..8 unread bits of the current byte
    unsigned bitBuffer = 0;           // those bits, right-aligned
    bool overrun = false;
    std::string stopReason;
    std::map<int, int> skipped;
    int glyphCounts[fontIdLimit] = {};
};
