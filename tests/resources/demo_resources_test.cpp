// The shared resource registry over the show's own archive: one object per
// name, the names each step registers, the circle mask, the quality flag,
// and the rhythm animations' pulse and "white" commands.
#include "RhythmPatterns.h"
#include "render/CopyScreenTexture.h"
#include "render/DsdtEffect.h"
#include "render/OffsetMap.h"
#include "render/ShadowLight.h"
#include "registry/DemoResources.h"
#include "resources/TextureHolder.h"
#include "support/GlContext.h"
#include "swf/swfScript.h"

#include <vector>

namespace {

// gtest constructs a new fixture object for each test, so each one starts with its own registry.
// The tests that expect a name to be absent at first depend on that.
struct Registry : testsupport::GlTest {
    DemoResources resources; // "bzed.qx7" in the build folder
};

TEST_F(Registry, EachNameYieldsOneObjectAndCaptureNamesIgnoreCase)
{
    // get returns void*, so the casts below must name the type registered under each name; a
    // static_cast cannot notice a wrong one.
    void* copy = resources.get("CopyScreen640x480");
    EXPECT_NE(copy, nullptr);
    EXPECT_EQ(resources.get("CopyScreen640x480"), copy);
    void* second = resources.get("CopyScreen640x480b");
    EXPECT_NE(second, copy);
    EXPECT_EQ(static_cast<CopyScreenTexture*>(resources.get("CopyScreen512x512"))->target,
              static_cast<GLenum>(GL_TEXTURE_2D));

    auto* lower = static_cast<CopyScreenTexture*>(resources.get("capture3"));
    auto* upper = static_cast<CopyScreenTexture*>(resources.get("Capture3"));
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(upper, nullptr);
    // Both spellings are accepted as capture names, yet each gets its own object. Asking again
    // with the same spelling returns the same one.
    EXPECT_NE(lower, upper);
    EXPECT_EQ(upper->width, 640);
    EXPECT_EQ(upper->target, static_cast<GLenum>(GL_TEXTURE_RECTANGLE_NV));
    EXPECT_EQ(resources.get("Capture3"), upper);
    // One letter short of the capture prefix, so it counts as an unknown name and gives null, just
    // as a null name does.
    EXPECT_EQ(resources.get("Captur"), nullptr);
    EXPECT_EQ(resources.get("NoSuchThing"), nullptr);
    EXPECT_EQ(resources.get(nullptr), nullptr);

    // The flag is set before the first request for ShadowLight in this test: 0 gives a width of
    // 256, while 1 gives 512 in the distortion test below.
    resources.good = 0;
    // "Good" yields the address of the registry's own field, so a write through this pointer
    // changes the flag itself.
    EXPECT_EQ(resources.get("Good"), &resources.good);
    EXPECT_EQ(resources.get("Good"), &resources.good);
    EXPECT_EQ(static_cast<ShadowLight*>(resources.get("ShadowLight"))->width, 256);
}

TEST_F(Registry, RhythmNamesAppearWithTheFirstRhythmRequest)
{
    // These three lookups have to come before the request for Rhythm0, which is what registers the
    // names.
    EXPECT_EQ(resources.get("interp"), nullptr);
    EXPECT_EQ(resources.get("white"), nullptr);
    EXPECT_EQ(resources.get("Rhythm2"), nullptr);
    void* first = resources.get("Rhythm0");
    ASSERT_NE(first, nullptr);
    EXPECT_NE(resources.get("interp"), nullptr);
    EXPECT_NE(resources.get("verts"), nullptr);
    EXPECT_NE(resources.get("white"), nullptr);
    // The name without a digit is another name for the fourth animation.
    EXPECT_EQ(resources.get("Rhythm"), resources.get("Rhythm3"));
    EXPECT_NE(resources.get("Rhythm2"), first);
}

TEST_F(Registry, DistortionObjectsComeTogetherFromEitherName)
{
    auto* mess = static_cast<MessOffsetMap*>(resources.get("MessDSDT"));
    ASSERT_NE(mess, nullptr);
    auto* dsdt = static_cast<DsdtEffect*>(resources.get("SimpleDSDT"));
    ASSERT_NE(dsdt, nullptr);
    // The effect points at the very map handed out under the other name, so both use the same
    // offsets.
    EXPECT_EQ(dsdt->offsetMap, mess);
    EXPECT_EQ(mess->width, 128);
    EXPECT_FLOAT_EQ(mess->jitter, 0.15f);
    EXPECT_FLOAT_EQ(mess->damping, 1.0f);
    EXPECT_EQ(dsdt->width, 640);
    EXPECT_TRUE(dsdt->rectangle);
    resources.good = 1;
    EXPECT_EQ(static_cast<ShadowLight*>(resources.get("ShadowLight"))->width, 512);
}

TEST_F(Registry, CircleMaskIsADiscWithABlackFrame)
{
    auto* mask = static_cast<TextureHolder*>(resources.get("CircleMask"));
    ASSERT_NE(mask, nullptr);
    std::vector<unsigned char> texels(512 * 512);
    // glGetTexImage reads the texture bound on the target, so the mask has to be bound first.
    mask->bind();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, texels.data());
    // The middle row has the full half-width: v = 255, so [256 - 255, 256 + 255) is lit, which is
    // 1 to 510.
    const unsigned char* row = &texels[256 * 512];
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[511], 0);
    for (int x = 1; x <= 510; ++x)
        ASSERT_EQ(row[x], 255) << x;
    for (int x = 0; x < 512; ++x) {
        ASSERT_EQ(texels[x], 0) << "row 0, " << x;
        ASSERT_EQ(texels[511 * 512 + x], 0) << "row 511, " << x;
    }
    // Row 128: v = 255·√0.75 ≈ 220.8, so [(int)35.2, (int)476.8) is lit.
    EXPECT_EQ(texels[128 * 512 + 34], 0);
    EXPECT_EQ(texels[128 * 512 + 35], 255);
    EXPECT_EQ(texels[128 * 512 + 475], 255);
    EXPECT_EQ(texels[128 * 512 + 476], 0);
}

TEST_F(Registry, WhiteCommandTakesItsArgumentOrZero)
{
    auto* rhythm = static_cast<swfScript*>(resources.get("Rhythm0"));
    // Fetched after Rhythm0, because that request registers "white".
    int* white = static_cast<int*>(resources.get("white"));
    ASSERT_NE(rhythm, nullptr);
    swfTimeline* timeline = rhythm->primaryTimeline();
    ASSERT_NE(timeline, nullptr);
    timeline->executeCommand({"white", "1"});
    EXPECT_EQ(*white, 1);
    timeline->executeCommand({"white"});
    EXPECT_EQ(*white, 0);
    // The flag is made nonzero first, so the 0 read afterwards must come from the second command
    // and not from the earlier check.
    timeline->executeCommand({"white", "7"});
    timeline->executeCommand({"white", ""});
    EXPECT_EQ(*white, 0);
}

// The four animations as the scenes play them: the pulse peaks on the
// pattern's hits and decays between them; the flash is raised and lowered
// on the chosen frames.
TEST_F(Registry, RhythmAnimationsPulseOnTheirPatterns)
{
    // Registers the three names fetched next; without it they would be null.
    resources.get("Rhythm0");
    float* interp = static_cast<float*>(resources.get("interp"));
    float* verts = static_cast<float*>(resources.get("verts"));
    int* white = static_cast<int*>(resources.get("white"));
    char name[16];
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        std::snprintf(name, sizeof name, "Rhythm%d", i);
        auto* rhythm = static_cast<swfScript*>(resources.get(name));
        const rhythm::Pattern& pattern = rhythm::pattern(i);
        std::vector<float> level(rhythm::kFrames);
        std::vector<int> flag(rhythm::kFrames);
        // The second pass overwrites the first, so the values judged are those of a running loop,
        // where frame 0 follows the last frame.
        for (int loop = 0; loop < 2; ++loop)
            for (int f = 0; f < rhythm::kFrames; ++f) {
                rhythm->update(f);
                // Turns the two animated values into a fraction of 640: a sum of 639.5 gives a
                // level of 1.
                level[f] = (verts[0] + interp[0] + 0.5f) / 640.0f;
                flag[f] = *white;
            }
        std::vector<int> rises;
        for (int f = 0; f < rhythm::kFrames; ++f) {
            EXPECT_GE(level[f], rhythm::kFloor - 0.01f) << f;
            EXPECT_LE(level[f], 1.001f) << f;
            // Compares with the frame before, wrapping from frame 0 to the last one; adding
            // kFrames keeps the index from going negative. A gain above 0.05 counts as a rise.
            if (level[f] > level[(f + rhythm::kFrames - 1) % rhythm::kFrames] + 0.05f)
                rises.push_back(f);
        }
        std::vector<int> hits;
        for (const rhythm::Hit& h : pattern.hits) {
            hits.push_back(h.frame);
            EXPECT_NEAR(level[h.frame], h.peak, 0.01f) << h.frame;
            // Looks two frames ahead without wrapping, so a pattern's hits must lie at least two
            // frames before the end of the loop.
            EXPECT_LT(level[h.frame + 2], level[h.frame]) << "decays after " << h.frame;
        }
        // Rises are collected in frame order, so the pattern must list its hits in that order too.
        // An extra pulse fails here just as a lost one does.
        EXPECT_EQ(rises, hits);
        // The flash covers whiteOn up to but not including whiteOff.
        for (int f = 0; f < rhythm::kFrames; ++f)
            EXPECT_EQ(flag[f], f >= pattern.whiteOn && f < pattern.whiteOff ? 1 : 0) << f;
    }
}

} // namespace
