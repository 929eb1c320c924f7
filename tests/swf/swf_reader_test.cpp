// The SWF reader: bit fields, records, header values, tag headers and frame
// counting, on bytes written by the authoring library.
#include "SwfTestFiles.h"

#include <gtest/gtest.h>

using namespace swftest;

namespace {

// One field to read and the value it must give. The expected value is a long so that signed and
// unsigned results compare in one type; the unsigned 0x80000001 needs a long wider than 32 bits to
// stay positive.
struct BitRead {
    bool isSigned;
    unsigned width;
    long expected;
};

struct BitCase {
    const char* name;
    Bytes bytes;
    std::vector<BitRead> reads;
    bool runsPastEnd;
};

TEST(SwfReaderBits, FieldsSpanBytesAndExtendSigns)
{
    // Bits are taken from the top of each byte down. 0xB0 is 10110000, so three bits give 101 = 5;
    // the next seven join the remaining 10000 to the 01 at the top of 0x40, giving 1000001 = 65. A
    // signed field repeats its top bit, so 11 is -1 while 010 stays 2. Twelve bits from a single
    // 0xFF are filled up with four zeros: 0xFF0.
    const BitCase cases[] = {
        {"three bits", {0xB0}, {{false, 3, 5}}, false},
        {"field spanning two bytes", {0xB0, 0x40}, {{false, 3, 5}, {false, 7, 65}}, false},
        {"two set bits signed", {0xC0}, {{true, 2, -1}}, false},
        {"one set bit signed", {0x80}, {{true, 1, -1}}, false},
        {"positive signed", {0x40}, {{true, 3, 2}}, false},
        {"zero width consumes nothing", {0xFF}, {{false, 0, 0}, {false, 8, 255}}, false},
        {"whole 32 bits", {0x80, 0x00, 0x00, 0x01}, {{false, 32, 0x80000001L}}, false},
        {"signed 32 bits", {0xFF, 0xFF, 0xFF, 0xFE}, {{true, 32, -2}}, false},
        {"wider than 32 keeps the low bits", {0xFF, 0x00, 0x00, 0x00, 0x12}, {{false, 40, 0x12}}, false},
        {"past the end reads zeros", {0xFF}, {{false, 12, 0xFF0}}, true},
    };
    for (const BitCase& c : cases) {
        // One reader serves a whole case, because the bit position has to carry over from one read
        // to the next.
        swfReader reader(c.bytes.data(), c.bytes.size());
        for (const BitRead& r : c.reads) {
            const long got = r.isSigned ? long(reader.readSignedBits(r.width)) : long(reader.readBits(r.width));
            EXPECT_EQ(got, r.expected) << c.name;
        }
        // Using up the data exactly does not count as stopping: 32 bits from four bytes leave this
        // false, and only a read beyond the last byte sets it.
        EXPECT_EQ(reader.stopped(), c.runsPastEnd) << c.name;
    }
}

TEST(SwfReaderBits, TagHeadersShortAndLongForm)
{
    struct Case {
        Bytes bytes;
        int code;
        uint32_t length;
        // Offset from the start of the data to the end of the tag's body, which is header size
        // plus length: 6 + 5 = 11 in the long form, 2 + 5 = 7 in the short one. The bodies
        // themselves are not in the test bytes.
        size_t tagEnd;
    } cases[] = {
        {{0x40, 0x00}, 1, 0, 2},                       // ShowFrame
        {{0x3F, 0x00, 0x00, 0x00, 0x00, 0x00}, 0, 0, 6}, // End in the long form
        {{0xBF, 0x06, 0x05, 0x00, 0x00, 0x00}, 26, 5, 11},
        {{0x85, 0x06}, 26, 5, 7},
    };
    for (const Case& c : cases) {
        swfReader reader(c.bytes.data(), c.bytes.size());
        // The first two bytes are a little-endian word with the code above a six-bit length.
        // 0x0685 is 26 * 64 + 5; 0x06BF has the length bits at 63, which sends the reader to the
        // four-byte length that follows. This call must come first, as it sets tagLength and
        // tagEnd.
        EXPECT_EQ(reader.readTagHeader(), c.code);
        EXPECT_EQ(reader.tagLength, c.length);
        EXPECT_EQ(reader.tagEnd, c.tagEnd);
    }
}

TEST(SwfReaderRecords, MatrixAndColourTransformRoundTrip)
{
    swfauthor::Matrix plain = translation(-300, 77); // both flags clear
    // The last two arguments are pixels and are stored as twips, 20 to the pixel: -12.5 becomes
    // -250 and 400 becomes 8000.
    swfauthor::Matrix full = swfauthor::Matrix::make(1.5, -0.25, 30, -12.5, 400);
    swfauthor::ColorTransform c = tint(0.5, 2, 1, 0.25);
    // A negative add term checks that the add fields are sign-extended too.
    c.add[1] = -64;
    swfauthor::BitWriter w;
    swfauthor::writeMatrix(w, plain);
    swfauthor::writeMatrix(w, full);
    // The record does not say whether it holds alpha, so the flag given here must match the one
    // given to readColorTransform; otherwise the fields are miscounted.
    swfauthor::writeColorTransform(w, c, true);
    swfauthor::writeColorTransform(w, c, false);
    const Bytes bytes = w.data();

    swfReader reader(bytes.data(), bytes.size());
    const swfMatrix a = reader.readMatrix();
    // Scales are 16.16 fixed point, so a matrix without scale fields must read as 65536, which is
    // 1.0, and not as 0.
    EXPECT_EQ(a.scaleX, 65536);
    EXPECT_EQ(a.scaleY, 65536);
    EXPECT_EQ(a.rotateSkew0, 0);
    EXPECT_EQ(a.rotateSkew1, 0);
    EXPECT_EQ(a.translateX, -300);
    EXPECT_EQ(a.translateY, 77);
    const swfMatrix b = reader.readMatrix();
    EXPECT_EQ(b.scaleX, full.scaleX);
    EXPECT_EQ(b.rotateSkew0, full.rotateSkew0);
    EXPECT_EQ(b.rotateSkew1, full.rotateSkew1);
    EXPECT_EQ(b.scaleY, full.scaleY);
    EXPECT_EQ(b.translateX, -250);
    EXPECT_EQ(b.translateY, 8000);
    const swfColorTransform withAlpha = reader.readColorTransform(true);
    // Multipliers are stored in 256ths: 0.5 is 128, 2 is 512 and 0.25 is 64.
    EXPECT_EQ(withAlpha.redMultiply, 128);
    EXPECT_EQ(withAlpha.greenMultiply, 512);
    EXPECT_EQ(withAlpha.alphaMultiply, 64);
    EXPECT_EQ(withAlpha.greenAdd, -64);
    const swfColorTransform noAlpha = reader.readColorTransform(false);
    EXPECT_EQ(noAlpha.blueMultiply, 256);
    EXPECT_EQ(noAlpha.alphaMultiply, 256); // not in the record
    EXPECT_EQ(noAlpha.alphaAdd, 0);
    EXPECT_FALSE(reader.stopped());
}

TEST(SwfReaderHeader, SizeRateAndCountAndRefusals)
{
    struct Case {
        const char* name;
        double width, height, rate;
        int frames;
        // Whole pixels, rounded down from twips: 640.5 pixels are 12810 twips and read as 640,
        // 480.95 are 9619 and read as 480.
        int wantWidth, wantHeight;
        double wantRate;
    } cases[] = {
        {"640x480", 640, 480, 25, 8, 640, 480, 25},
        {"ten and nineteen twips more truncate", 640.5, 480.95, 25, 1, 640, 480, 25},
        {"rate 12.5 reads as 12", 320, 200, 12.5, 300, 320, 200, 12},
    };
    for (const auto& c : cases) {
        swfauthor::Header header;
        header.width = c.width;
        header.height = c.height;
        header.frameRate = c.rate;
        header.frameCount = c.frames;
        TagStream tags;
        tags.end();
        const Bytes file = swfauthor::makeSwf(header, tags);
        swfTimeline timeline;
        // Constructing the reader with a timeline already reads the file, so the header values can
        // be checked without calling parse.
        swfReader reader(&timeline, file.data(), file.size());
        EXPECT_TRUE(reader.problem().empty()) << c.name;
        EXPECT_EQ(timeline.width, c.wantWidth) << c.name;
        EXPECT_EQ(timeline.height, c.wantHeight) << c.name;
        EXPECT_EQ(timeline.frameRate, c.wantRate) << c.name;
        EXPECT_EQ(timeline.frameCount, c.frames) << c.name;
    }
    // 12.5 frames per second is stored as the bytes 0x80, 0x0C after the
    // 9-byte rectangle of a 640x480 frame.
    const Bytes rate = swfauthor::makeSwf(swfauthor::Header{640, 480, 12.5, 1, 6}, TagStream());
    // Eight bytes of signature, version and file length plus the 9-byte rectangle put the rate at
    // offset 17. The fraction comes first: 0x80 is 128/256, followed by the whole part, 12.
    EXPECT_EQ(rate[17], 0x80);
    EXPECT_EQ(rate[18], 0x0C);

    TagStream tags;
    tags.end();
    const Bytes good = fileOf(tags);
    Bytes compressed = good;
    compressed[0] = 'C';
    Bytes shortLength = good;
    // Byte 4 is the lowest byte of the little-endian file length. A 640x480 header alone takes 8 +
    // 9 + 4 = 21 bytes, so a length of 20 cannot cover it.
    shortLength[4] = 20;
    const Bytes refused[] = {compressed, shortLength, Bytes{'F', 'W', 'S'}, Bytes()};
    for (const Bytes& file : refused) {
        swfTimeline timeline;
        swfReader reader(&timeline, file.data(), file.size());
        EXPECT_FALSE(reader.parse(file.data(), file.size()));
        EXPECT_TRUE(timeline.frames.empty());
        EXPECT_EQ(timeline.width, 0);
        EXPECT_EQ(timeline.frameCount, 0);
    }
}

TEST(SwfReaderFrames, CountingShowFramesAndSprites)
{
    TagStream onlyEnd;
    onlyEnd.end();
    EXPECT_EQ(read(fileOf(onlyEnd))->frames.size(), 1u);

    TagStream three;
    three.showFrame();
    three.showFrame();
    three.showFrame();
    three.end();
    auto timeline = read(fileOf(three));
    // One frame is open from the start and each ShowFrame opens another, so three of them give
    // four frames, the last one empty.
    ASSERT_EQ(timeline->frames.size(), 4u);
    EXPECT_TRUE(timeline->frames[3].displayCommands.empty());

    // A two-frame sprite before the first main ShowFrame: its start and its
    // ShowFrames add three frames, its commands land in frames 0 and 1.
    TagStream sprite;
    sprite.doAction(swfauthor::Actions().getUrl("", "spriteFrame,0"));
    sprite.showFrame();
    sprite.doAction(swfauthor::Actions().getUrl("", "spriteFrame,1"));
    sprite.removeObject2(3);
    sprite.showFrame();
    sprite.end();
    TagStream main;
    main.defineShape(3, whiteBox(1));
    main.defineSprite(10, 2, sprite);
    main.placeObject2(3, 1, translation(0, 0), std::nullopt);
    main.doAction(swfauthor::Actions().getUrl("", "main,0"));
    main.showFrame();
    main.doAction(swfauthor::Actions().getUrl("", "main,1"));
    main.showFrame();
    main.end();
    timeline = read(fileOf(main, 2));
    // One frame at the start, three from the sprite and two from the main ShowFrames.
    ASSERT_EQ(timeline->frames.size(), 6u);
    const auto& f0 = timeline->frames[0];
    // The sprite is defined before the main action, so its command comes first in the shared
    // frame.
    ASSERT_EQ(f0.commandLists.size(), 2u);
    EXPECT_EQ(f0.commandLists[0], (swfWords{"spriteFrame", "0"}));
    EXPECT_EQ(f0.commandLists[1], (swfWords{"main", "0"}));
    const auto& f1 = timeline->frames[1];
    ASSERT_EQ(f1.commandLists.size(), 2u);
    EXPECT_EQ(f1.commandLists[0], (swfWords{"spriteFrame", "1"}));
    ASSERT_EQ(f1.displayCommands.size(), 1u);
    EXPECT_EQ(f1.displayCommands[0].code, swfDisplayCommand::remove);
    for (size_t i = 2; i < 6; ++i)
        EXPECT_TRUE(timeline->frames[i].commandLists.empty() && timeline->frames[i].displayCommands.empty());
}

} // namespace
