// swfReader.cpp -- the SWF header, the primitive and record reads, the tag
// stream and the tag table.
#include "swf/swfReader.h"

#include "swf/swfTimeline.h"

#include <algorithm>
#include <cstdio>

namespace {

// The tag codes the reader reads.
enum TagCode {
    // The values are the tag numbers stored in the file and must not be renumbered. A code without
    // a case of its own ends up in the skipped counts.
    codeEnd = 0,
    codeShowFrame = 1,
    codeDefineShape = 2,
    codePlaceObject = 4,
    codeRemoveObject = 5,
    codeDefineFont = 10,
    codeDefineText = 11,
    codeDoAction = 12,
    codeDefineFontInfo = 13,
    codeDefineShape2 = 22,
    codePlaceObject2 = 26,
    codeRemoveObject2 = 28,
    codeDefineShape3 = 32,
    codeDefineSprite = 39,
};

// The formats must use %lu, because all three values are passed as unsigned long; values the
// format does not use are ignored. Text beyond 159 characters is cut off.
std::string describe(const char* format, unsigned long a, unsigned long b = 0, unsigned long c = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

} // namespace

// The result of parse is dropped here, so a caller learns of a failure through problem().
swfReader::swfReader(swfTimeline* target, const unsigned char* data, size_t size) : timeline(target)
{
    parse(data, size);
}

// Null bytes give an empty image, on which the first read already counts as an overrun. The
// timeline stays null.
swfReader::swfReader(const unsigned char* bytes, size_t size)
{
    if (bytes)
        image.assign(bytes, bytes + size);
    imageEnd = image.size();
}

// The first reason wins: one overrun can set off further failures, and those must not hide where
// it began.
void swfReader::stop(const std::string& reason)
{
    if (stopReason.empty())
        stopReason = reason;
}

bool swfReader::parse(const unsigned char* data, size_t size)
{
    image.clear();
    imageEnd = 0;
    overrun = false;
    stopReason.clear();
    skipped.clear();
    std::fill(glyphCounts, glyphCounts + fontIdLimit, 0);

    // Signature F, W, S (the compressed form C, W, S is refused), then the
    // version byte and the file length, which counts the header too.
    if (!data || size == 0) {
        stop("it holds no bytes");
        return false;
    }
    if (size >= 3 && data[0] == 0x43 && data[1] == 0x57 && data[2] == 0x53) {
        stop("it is a compressed SWF (CWS), and only uncompressed ones (FWS) are read");
        return false;
    }
    if (size < 8 || data[0] != 0x46 || data[1] != 0x57 || data[2] != 0x53) {
        stop("it is not an SWF file (no FWS signature)");
        return false;
    }
    // Little-endian. Each byte is widened before its shift, since a top byte of 0x80 or more
    // shifted by 24 would not fit an int.
    const uint32_t length = uint32_t(data[4]) | uint32_t(data[5]) << 8 |
                            uint32_t(data[6]) << 16 | uint32_t(data[7]) << 24;
    if (length < 21) {
        stop("its header gives a file length below 21 bytes");
        return false;
    }
    version = data[3];
    fileLength = length;
    // A file shorter than its length field is read as far as it goes.
    imageEnd = std::min<size_t>(fileLength, size);
    // Bytes beyond the header's length are left out, so no read can reach them.
    image.assign(data, data + imageEnd);
    position = 8;

    const swfRect frame = readRect();
    readByte(); // the frame rate's fraction byte is not used
    const unsigned rate = readByte();
    const unsigned count = readU16();
    bool ended = false;
    if (overrun) {
        stop("the header runs past the end of the file");
    } else if (timeline) {
        // The frame rectangle is in twips: a span of 11000 gives 550 pixels, and a fraction is cut
        // off.
        timeline->width = int((double(frame.xMax) - frame.xMin) * 0.05);
        timeline->height = int((double(frame.yMax) - frame.yMin) * 0.05);
        timeline->frameRate = rate;
        timeline->frameCount = int(count);
        // Has to be set before tagLoop, which moves position back to it for the main stream.
        tagStreamStart = position;
        ended = tagLoop(false, imageEnd, 0);
    }
    // Assigned directly because stop() would keep the earlier reason, which is quoted inside the
    // new one. A short file whose End tag was still reached counts as read.
    if (!ended && size < length)
        stopReason = "it is cut short, " + std::to_string(size) + " of the " + std::to_string(length) +
                     " bytes its header gives (" + stopReason + ")";

    // The copy and the positions are dropped, but overrun, stopReason and skipped stay for the
    // caller to query.
    image.clear();
    image.shrink_to_fit();
    imageEnd = 0;
    position = fileLength = 0;
    tagStreamStart = 0;
    version = 0;
    alignToByte();
    return ended;
}

unsigned swfReader::readByte()
{
    alignToByte();
    if (position >= imageEnd) {
        overrun = true;
        stop(describe("a read at byte %lu runs past the end of the file", position));
        return 0;
    }
    return image[position++];
}

unsigned swfReader::readU16()
{
    // The low byte is read in a statement of its own, because the operands of | have no fixed
    // order: 0x34 0x12 must give 0x1234.
    const unsigned low = readByte();
    return low | readByte() << 8;
}

uint32_t swfReader::readU32()
{
    const uint32_t low = readU16();
    return low | uint32_t(readU16()) << 16;
}

std::string swfReader::readString()
{
    alignToByte();
    // Callers can set position beyond the image, so the search start is held inside it. At the
    // very end the search finds nothing and counts as an overrun.
    const size_t start = std::min(position, imageEnd);
    const auto zero = std::find(image.begin() + start, image.begin() + imageEnd, 0);
    if (zero == image.begin() + imageEnd) {
        overrun = true;
        stop(describe("a string at byte %lu runs past the end of the file", position));
        position = imageEnd;
        return std::string();
    }
    std::string text(image.begin() + start, zero);
    position = size_t(zero - image.begin()) + 1;
    return text;
}

uint32_t swfReader::readColor(bool withAlpha)
{
    const uint32_t red = readByte(), green = readByte(), blue = readByte();
    const uint32_t alpha = withAlpha ? readByte() : 255;
    return alpha << 24 | red << 16 | green << 8 | blue;
}

// Takes what is left of the current byte, then loads further bytes until the field fits. From
// 0x78, five bits give 15 and leave three zero bits; a following 15-bit read uses those three, the
// whole next byte and the top four bits of the one after.
unsigned swfReader::readBits(unsigned n)
{
    unsigned result = 0;
    // Strictly greater, so a field that ends on a byte boundary does not load the next byte early,
    // and a width of 0 reads nothing and gives 0.
    while (n > bitsLeft) {
        n -= bitsLeft;
        // Bits that land above the 32 bits of the result are dropped.
        if (n < 32)
            result |= bitBuffer << n;
        if (position >= imageEnd) {
            overrun = true;
            stop(describe("a bit field at byte %lu runs past the end of the file", position));
            // Past the end the field is filled with zeros, and the loop still ends because n
            // shrinks by 8 with each further byte.
            bitBuffer = 0;
        } else {
            bitBuffer = image[position++];
        }
        bitsLeft = 8;
    }
    result |= bitBuffer >> (bitsLeft - n);
    bitsLeft -= n;
    // Clears the bits just used; otherwise the next call would shift them into its own result.
    bitBuffer &= (1u << bitsLeft) - 1;
    return result;
}

int swfReader::readSignedBits(unsigned n)
{
    uint32_t v = readBits(n);
    // Copies the sign bit upwards: the five bits 11110 are 30 unsigned and become -2. Width 0 has
    // no sign bit, and beyond 32 the value already fills the result.
    if (n > 0 && n <= 32 && (v >> (n - 1) & 1))
        v |= ~0u << (n - 1);
    return int32_t(v);
}

void swfReader::alignToByte()
{
    // position already points past the buffered byte, so dropping its unread bits is all that
    // alignment takes.
    bitsLeft = 0;
    bitBuffer = 0;
}

swfRect swfReader::readRect()
{
    alignToByte();
    // One width, 0 to 31, serves all four fields, which must be read in this order.
    const unsigned n = readBits(5);
    swfRect r;
    r.xMin = readSignedBits(n);
    r.xMax = readSignedBits(n);
    r.yMin = readSignedBits(n);
    r.yMax = readSignedBits(n);
    return r;
}

swfMatrix swfReader::readMatrix()
{
    alignToByte();
    swfMatrix m;
    // Scale and skew each follow a flag bit; when it is clear, the fields keep the values
    // swfMatrix starts with. The translation has no flag.
    if (readBits(1)) {
        const unsigned n = readBits(5);
        m.scaleX = readSignedBits(n);
        m.scaleY = readSignedBits(n);
    }
    if (readBits(1)) {
        const unsigned n = readBits(5);
        m.rotateSkew0 = readSignedBits(n);
        m.rotateSkew1 = readSignedBits(n);
    }
    const unsigned n = readBits(5);
    m.translateX = readSignedBits(n);
    m.translateY = readSignedBits(n);
    return m;
}

swfColorTransform swfReader::readColorTransform(bool withAlpha)
{
    alignToByte();
    // The add flag comes first, yet the multiply terms precede the add terms in the stream.
    const unsigned hasAdd = readBits(1);
    const unsigned hasMultiply = readBits(1);
    const unsigned n = readBits(4); // at most 15 bits: every term fits 16 bits
    swfColorTransform c;
    if (hasMultiply) {
        c.redMultiply = int16_t(readSignedBits(n));
        c.greenMultiply = int16_t(readSignedBits(n));
        c.blueMultiply = int16_t(readSignedBits(n));
        if (withAlpha)
            c.alphaMultiply = int16_t(readSignedBits(n));
    }
    if (hasAdd) {
        c.redAdd = int16_t(readSignedBits(n));
        c.greenAdd = int16_t(readSignedBits(n));
        c.blueAdd = int16_t(readSignedBits(n));
        if (withAlpha)
            c.alphaAdd = int16_t(readSignedBits(n));
    }
    return c;
}

int swfReader::readTagHeader()
{
    alignToByte();
    // The upper ten bits are the code and the lower six the length: 0x0243 is code 9 with a 3-byte
    // body. A length of 63 announces the long form.
    const unsigned v = readU16();
    tagLength = v & 0x3F;
    if (tagLength == 0x3F)
        tagLength = readU32(); // the long form, whatever length it holds
    // Taken after the length has been read, so it counts from the first body byte in both forms.
    tagEnd = position + size_t(tagLength);
    return int(v >> 6);
}

bool swfReader::tagLoop(bool nested, size_t limit, int nesting)
{
    if (nested) {
        // Both values are read only to step over them.
        readU16(); // sprite id
        readU16(); // sprite frame count
    } else {
        position = tagStreamStart;
    }
    if (overrun)
        return false;
    // Called once before any tag and again at each ShowFrame, so a loop that meets three ShowFrame
    // tags calls it four times.
    timeline->appendFrame();

    int frameIndex = 0; // this loop's own frame counter
    for (;;) {
        if (position >= limit) {
            // A sprite body may end without its End tag; the file may not.
            if (nested)
                return true;
            stop("the tag stream ends without an End tag");
            return false;
        }
        const size_t tagStart = position;
        const int code = readTagHeader();
        if (overrun)
            return false;
        // Inside a sprite the limit is the end of the sprite's body, so an inner tag cannot reach
        // into the tags that follow the sprite.
        if (tagEnd > limit) {
            stop(describe("tag %lu at byte %lu: its length %lu runs past the end", code,
                          tagStart, tagLength));
            return false;
        }
        const size_t end = tagEnd; // a sprite's tags overwrite tagEnd
        if (code == codeEnd) {
            position = end;
            return true;
        }
        if (code == codeShowFrame) {
            timeline->appendFrame();
            ++frameIndex;
        } else if (code == codeDefineSprite) {
            // Bounds the recursion: sprites at depths 1 to 32 are read, while a deeper one is
            // counted as skipped and its body jumped over.
            if (nesting + 1 > maxSpriteNesting)
                ++skipped[code];
            else if (!tagLoop(true, end, nesting + 1))
                return false;
        } else {
            handleTag(code, frameIndex);
            if (overrun)
                return false;
        }
        // Goes to the tag's declared end however much the handler read, so an unread remainder
        // does not shift the next header.
        position = end;
    }
}

void swfReader::handleTag(int code, int frameIndex)
{
    switch (code) {
    case codeDefineShape:
    // These two share a reader without alpha; only DefineShape3 colours carry it.
    case codeDefineShape2:
        readShape(false);
        break;
    case codeDefineShape3:
        readShape(true);
        break;
    case codePlaceObject:
        readPlaceObject(frameIndex);
        break;
    case codePlaceObject2:
        readPlaceObject2(frameIndex);
        break;
    case codeRemoveObject:
        // RemoveObject names a character as well as a depth, RemoveObject2 only a depth.
        readRemoveObject(frameIndex, true);
        break;
    case codeRemoveObject2:
        readRemoveObject(frameIndex, false);
        break;
    case codeDefineFont:
        readFont();
        break;
    case codeDefineText:
        readText();
        break;
    case codeDoAction:
        readDoAction(frameIndex);
        break;
    case codeDefineFontInfo:
        readFontInfo();
        break;
    default:
        // Only counted here; tagLoop then steps over the body.
        ++skipped[code];
        break;
    }
}
