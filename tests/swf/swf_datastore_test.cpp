// loadSwf: an animation player over an archive member.
#include "SwfTestFiles.h"
#include "resources/DataStore.h"
#include "support/TempFolder.h"
#include "support/TestArchive.h"
#include "swf/swfScript.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

using namespace swftest;

namespace {

class TestStore : public DataStore {
public:
    using DataStore::DataStore;
    void* get(const char*) override { return nullptr; }
};

TEST(SwfDataStore, LoadSwfBuildsAPlayerFromTheMember)
{
    TagStream tags;
    tags.defineShape(3, whiteBox(1));
    tags.placeObject2(2, 1, translation(60, 0), std::nullopt);
    tags.showFrame();
    tags.end();
    const Bytes file = fileOf(tags, 1);
    Bytes packed(compressBound(file.size()));
    uLongf packedSize = packed.size();
    ASSERT_EQ(compress(packed.data(), &packedSize, file.data(), file.size()), Z_OK);
    const testsupport::TempFolder folder("swf-datastore");
    const std::string path = folder.file("anim.qx7");
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(packed.data(), 1, packedSize, out);
    std::fclose(out);

    static const char* const names[] = {"Anim.swf"};
    static const int offsets[] = {0};
    const int packedSizes[] = {int(packedSize)};
    const int unpacked[] = {int(file.size())};
    const ArchiveDirectory directory{1, names, offsets, packedSizes, unpacked};
    TestStore store(path, directory);

    std::unique_ptr<swfScript> script(store.loadSwf("anim.SWF"));
    ASSERT_NE(script, nullptr);
    float position[2] = {};
    script->watchPosition(2, position);
    script->update(0.25);
    EXPECT_FLOAT_EQ(position[0], 3.0f);

    // A member that is not there: the player's message, a player that does
    // nothing.
    testing::internal::CaptureStdout();
    std::unique_ptr<swfScript> missing(store.loadSwf("missing.swf"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "screwup in swfScript constructor\nanimations: cannot read \"missing.swf\"\n");
    ASSERT_NE(missing, nullptr);
    missing->update(1);
}


// A good animation of three frames, a box on layer 1.
Bytes goodFile()
{
    TagStream tags;
    tags.defineShape(3, whiteBox(1));
    tags.placeObject2(1, 1, translation(20, 0), std::nullopt);
    tags.showFrame();
    tags.showFrame();
    tags.end();
    return fileOf(tags, 3);
}

// Every damaged animation member: one line naming it and what is wrong,
// the member among the unreadable ones, a player that scenes can still
// update, which says nothing more however often it is played.
TEST(SwfDataStore, DamagedMembersAreNamedOnceAndCounted)
{
    const Bytes good = goodFile();
    Bytes half(good.begin(), good.begin() + good.size() / 2);
    Bytes longTag(good.begin(), good.begin() + 21);
    for (unsigned char b : {0x7F, 0x02, 0xF0, 0xFF, 0xFF, 0xFF}) // SetBackgroundColor, 4 GB long
        longTag.push_back(b);
    longTag.insert(longTag.end(), good.begin() + 21, good.end());
    Bytes compressed = good;
    compressed[0] = 'C';
    Bytes random(700);
    unsigned state = 12345;
    for (unsigned char& b : random)
        b = static_cast<unsigned char>((state = state * 1103515245u + 12345u) >> 16);
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0xFF, 0xD9};
    TagStream nothing;
    nothing.end();
    const Bytes empty = fileOf(nothing, 1);

    struct Case {
        const char* name;
        Bytes bytes;
        const char* says; // after "animations: \"<name>\" cannot be played: "; null: reads well
    };
    const std::vector<Case> cases = {
        {"zero.swf", {}, "it holds no bytes"},
        {"random.swf", random, "it is not an SWF file (no FWS signature)"},
        {"photo.swf", jpeg, "it is not an SWF file (no FWS signature)"},
        {"half.swf", half, "it is cut short"},
        {"long.swf", longTag, "runs past the end"},
        {"packed.swf", compressed, "it is a compressed SWF (CWS)"},
        {"good.swf", good, nullptr},
    };
    std::vector<packer::Member> members;
    for (const Case& c : cases)
        members.push_back(testsupport::member(c.name, c.bytes));
    members.push_back(testsupport::member("empty.swf", empty));
    TagStream emptiedTags;
    emptiedTags.defineShape(3, whiteBox(1));
    emptiedTags.placeObject2(1, 1, translation(20, 0), std::nullopt);
    emptiedTags.showFrame();
    emptiedTags.showFrame();
    emptiedTags.removeObject2(1);
    emptiedTags.showFrame();
    emptiedTags.end();
    members.push_back(testsupport::member("emptied.swf", fileOf(emptiedTags, 3)));
    testsupport::TestArchive archive(members);
    testsupport::TestStore store(archive);

    std::vector<std::string> named;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        std::unique_ptr<swfScript> script(store.loadSwf(c.name));
        float color[4] = {9, 9, 9, 9};
        script->watchColor(1, color);
        for (double t : {0.0, 1.5, 7.25})
            script->update(t);
        const std::string out = testing::internal::GetCapturedStdout();
        if (!c.says) {
            EXPECT_EQ(out, "");
            EXPECT_NE(color[0], 9.0f); // the watch was written
            continue;
        }
        const std::string start = std::string("animations: \"") + c.name + "\" cannot be played: ";
        EXPECT_EQ(out.rfind(start, 0), 0u) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_EQ(color[0], 9.0f);
        named.push_back(c.name);
    }
    EXPECT_EQ(store.unreadableMembers(), named);

    // Read well but places nothing on the watched layer: said once, when the
    // watch is set up (while the show loads), naming member and layer.
    std::unique_ptr<swfScript> script(store.loadSwf("empty.swf"));
    float color[4] = {};
    testing::internal::CaptureStdout();
    script->watchColor(2, color);
    named.push_back("empty.swf");
    EXPECT_EQ(store.unreadableMembers(), named);
    for (int frame = 0; frame < 742; ++frame)
        script->update(frame * 0.25);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error in swfScript::update, requested layer has no objects: layer 2 of \"empty.swf\"\n");
    EXPECT_EQ(store.unreadableMembers(), named);


    // A layer that some frames fill and a later one empties: said once, at
    // the update that first finds it empty.
    std::unique_ptr<swfScript> emptied(store.loadSwf("emptied.swf"));
    testing::internal::CaptureStdout();
    emptied->watchColor(1, color);
    emptied->loop = false;
    for (double t : {0.5, 1.5, 2.5, 3.5})
        emptied->update(t);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error in swfScript::update, requested layer has no objects: layer 1 of \"emptied.swf\"\n");
    named.push_back("emptied.swf");
    EXPECT_EQ(store.unreadableMembers(), named);

    // The player may outlive the store that loaded it.
    std::unique_ptr<swfScript> orphan;
    {
        testsupport::TestStore other(archive);
        orphan.reset(other.loadSwf("empty.swf"));
    }
    testing::internal::CaptureStdout();
    orphan->watchColor(1, color);
    orphan->update(0.5);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("layer 1 of \"empty.swf\""), std::string::npos);
}

} // namespace
