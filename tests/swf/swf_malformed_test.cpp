// Files that are cut short or whose lengths and counts lie: the reader stops
// with what it recorded, and nothing reads or writes outside the image (the
// sanitizer build checks the latter).
#include "SwfTestFiles.h"
#include "swf/swfScript.h"

#include <gtest/gtest.h>

using namespace swftest;
using swfauthor::Actions;

namespace {

// Three frames, each placing or moving the box on layer 1 and running a
// command, then End.
TagStream threeFrames()
{
    TagStream tags;
    tags.defineShape(3, whiteBox(1));
    tags.defineText(swfauthor::Text{2, {0, 100, 0, 100}, {}, 1, 200, swfauthor::Rgba{}, 3, 4, {{1, 2}}});
    for (int i = 0; i < 3; ++i) {
        tags.placeObject2(1, i == 0 ? std::optional<int>(1) : std::nullopt, translation(100 * i, 0),
                          tint(1, 1, 1, 0.5), i > 0);
        tags.doAction(Actions().getUrl("", "frame," + std::to_string(i)).fscommand("pushed"));
        tags.showFrame();
    }
    tags.end();
    return tags;
}

size_t commandCount(const swfTimeline& timeline)
{
    size_t n = 0;
    for (const swfFrame& f : timeline.frames)
        n += f.commandLists.size() + f.displayCommands.size();
    return n;
}

TEST(SwfMalformed, EveryTruncationStopsWithWhatWasRead)
{
    const Bytes file = fileOf(threeFrames(), 3);
    auto full = read(file);
    ASSERT_EQ(full->frames.size(), 4u);
    size_t previous = 0;
    for (size_t cut = 0; cut < file.size(); ++cut) {
        // A copy of exactly `cut` bytes, so reading past it is a real overrun.
        const Bytes part(file.begin(), file.begin() + cut);
        swfTimeline timeline;
        swfReader reader(&timeline, part.data(), part.size());
        EXPECT_FALSE(reader.problem().empty()) << cut;
        EXPECT_LE(timeline.frames.size(), full->frames.size()) << cut;
        // What is recorded only grows with the bytes available.
        const size_t recorded = commandCount(timeline);
        EXPECT_GE(recorded, previous) << cut;
        previous = recorded;
        swfScript script(part.data(), part.size());
        float position[2];
        script.watchPosition(1, position);
        testing::internal::CaptureStdout();
        for (double t = 0; t < 10; t += 0.75)
            script.update(t);
        testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(previous, commandCount(*full)); // only the End tag was missing
}

TEST(SwfMalformed, TruncatedInsideAFrameKeepsTheEarlierFrames)
{
    const Bytes file = fileOf(threeFrames(), 3);
    // Cut two bytes into the last frame's place tag.
    TagStream upToLast = threeFrames();
    const Bytes& all = upToLast.bytes();
    size_t lastPlace = 0;
    for (size_t i = 0; i + 1 < all.size(); ++i)
        if ((all[i] | all[i + 1] << 8) >> 6 == 26)
            lastPlace = i;
    const size_t headerSize = file.size() - all.size();
    const Bytes part(file.begin(), file.begin() + headerSize + lastPlace + 2);
    swfTimeline timeline;
    swfReader reader(&timeline, part.data(), part.size());
    ASSERT_EQ(timeline.frames.size(), 3u);
    EXPECT_EQ(timeline.frames[1].commandLists.size(), 2u);
    EXPECT_TRUE(timeline.frames[2].displayCommands.empty());
    EXPECT_EQ(timeline.frameCount, 3);
    EXPECT_NE(reader.problem().find("runs past the end"), std::string::npos);
}

TEST(SwfMalformed, LyingLengthsAndCounts)
{
    struct Case {
        const char* name;
        TagStream tags;
        size_t frames;
        size_t placesInFrame0;
        bool stoppedEarly;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, std::function<void(TagStream&)> build, size_t frames, size_t places,
                   bool stopped) {
        Case c{name, TagStream(), frames, places, stopped};
        c.tags.defineShape(3, whiteBox(1));
        c.tags.placeObject2(1, 1, translation(0, 0), std::nullopt);
        build(c.tags);
        cases.push_back(c);
    };
    add("a length beyond the file", [](TagStream& t) { t.header(26, 5000); t.showFrame(); t.end(); },
        1, 1, true);
    add("the longest long-form length", [](TagStream& t) { t.header(2, 0xFFFFFFFF, true); t.end(); }, 1, 1, true);
    add("no End tag", [](TagStream& t) { t.showFrame(); }, 2, 1, true);
    add("a header cut in half", [](TagStream& t) { t.showFrame(); t.raw({0x40}); }, 2, 1, true);
    add("a place tag shorter than its body", [](TagStream& t) {
            swfauthor::BitWriter w;
            w.u16(3); // flags and half the depth: the rest comes from the next tags
            t.tag(26, w.data());
            t.showFrame();
            t.end();
        }, 2, 1, false);
    // Its body is read from the tags after it, up to the end of the file.
    add("a shape tag of length 0", [](TagStream& t) { t.tag(2, {}); t.showFrame(); t.end(); }, 1, 1, true);
    add("a fill count far past the tag", [](TagStream& t) {
            t.tag(32, {7, 0, 0x00, 255, 0xFF, 0xFF});
            t.end();
        }, 1, 1, true);
    add("a DoAction without its end code", [](TagStream& t) { t.tag(12, {0x83, 0xFF, 0xFF, 'a'}); t.end(); },
        1, 1, true);
    add("depths beyond the layers", [](TagStream& t) {
            t.placeObject2(20, 1, translation(0, 0), std::nullopt);
            t.placeObject2(65535, 1, translation(0, 0), std::nullopt);
            t.removeObject2(400);
            t.placeObject(1, 21, translation(0, 0));
            t.end();
        }, 1, 1, false);
    add("a sprite whose length cuts its body", [](TagStream& t) {
            TagStream body;
            body.placeObject2(2, 1, translation(0, 0), std::nullopt);
            body.showFrame();
            body.placeObject2(3, 1, translation(0, 0), std::nullopt);
            body.showFrame();
            body.end();
            swfauthor::BitWriter w;
            w.u16(9);
            w.u16(2);
            w.append(body.bytes());
            Bytes cut = w.data();
            cut.resize(cut.size() - 4); // no second ShowFrame, no End
            t.tag(39, cut);
            t.showFrame();
            t.end();
        }, 4, 2, false);
    add("sprites nested too deep are skipped", [](TagStream& t) {
            TagStream inner;
            inner.end();
            for (int depth = 0; depth < 40; ++depth) {
                TagStream outer;
                outer.defineSprite(100 + depth, 1, inner);
                outer.end();
                inner = outer;
            }
            t.raw(inner.bytes());
        }, 1 + swfReader::maxSpriteNesting, 1, false);

    for (Case& c : cases) {
        const Bytes file = fileOf(c.tags);
        swfTimeline timeline;
        swfReader reader(&timeline, file.data(), file.size());
        EXPECT_EQ(timeline.frames.size(), c.frames) << c.name;
        ASSERT_FALSE(timeline.frames.empty()) << c.name;
        EXPECT_EQ(timeline.frames[0].displayCommands.size(), c.placesInFrame0) << c.name;
        EXPECT_EQ(!reader.problem().empty(), c.stoppedEarly) << c.name << ": " << reader.problem();
        EXPECT_TRUE(timeline.findCharacter(1)) << c.name;
        timeline.playTo(0);
        EXPECT_EQ(timeline.layer(1).objects.size(), 1u) << c.name;
    }
}

TEST(SwfMalformed, LengthFieldDecidesHowMuchIsRead)
{
    TagStream tags;
    tags.showFrame();
    tags.end();
    Bytes file = fileOf(tags);
    // Bytes after the length the header gives are not read: here the End
    // tag moved beyond it, behind five more ShowFrames.
    Bytes longer = file;
    for (int i = 0; i < 5; ++i)
        longer.insert(longer.end() - 2, {0x40, 0x00});
    auto timeline = read(longer);
    EXPECT_EQ(timeline->frames.size(), 3u);
    // A length beyond the data reads only the data.
    Bytes claimsMore = file;
    claimsMore[5] = 0x10;
    timeline = read(claimsMore);
    EXPECT_EQ(timeline->frames.size(), 2u);
}

} // namespace
