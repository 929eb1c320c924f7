// loadSwf: an animation player over an archive member.
#include "SwfTestFiles.h"
#include "resources/DataStore.h"
#include "support/TempFolder.h"
#include "swf/swfScript.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <unistd.h>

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

} // namespace
