// The show on the OpenGL ES 3.0 path (QUORVEX_GL=es3) against the desktop
// path: the frame tool's pictures of the same moments agree within a mean
// of 2 levels and with at most 1 % of pixels off by more than 16 levels (what
// the two rasterisations of lines and the generated programs' rounding
// move), and the whole show plays on the ES path without a GL error.
#include "support/FrameRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using testsupport::Picture;
using testsupport::readPngFile;

namespace {

struct Agreement {
    double meanLevels = 0; // mean absolute difference over the colour channels
    double farShare = 0;   // share of pixels with a channel more than 16 levels off
    double lit = 0;        // share of pixels of the first picture that are not black
};

Agreement compare(const Picture& a, const Picture& b)
{
    Agreement result;
    const size_t pixels = size_t(a.width) * size_t(a.height);
    long long total = 0, far = 0, lit = 0;
    for (size_t p = 0; p < pixels; ++p) {
        int worst = 0, brightest = 0;
        for (int c = 0; c < 3; ++c) {
            const int d = std::abs(int(a.rgba[p * 4 + c]) - int(b.rgba[p * 4 + c]));
            total += d;
            worst = std::max(worst, d);
            brightest = std::max(brightest, int(a.rgba[p * 4 + c]));
        }
        far += worst > 16;
        lit += brightest > 16;
    }
    result.meanLevels = double(total) / double(pixels * 3);
    result.farShare = double(far) / double(pixels);
    result.lit = double(lit) / double(pixels);
    return result;
}

testsupport::FrameRun runOnPath(bool es, const std::string& arguments)
{
    if (es)
        setenv("QUORVEX_GL", "es3", 1);
    else
        unsetenv("QUORVEX_GL");
    auto run = testsupport::runFrameTool(arguments);
    unsetenv("QUORVEX_GL");
    return run;
}

struct Moments {
    const char* name; // names the test case
    int scene;        // where the run starts; -1: the start of the show
    std::vector<const char*> times; // timeline times, as the frame tool names its pictures
    // Moments whose share of pixels far off may reach 2 % (see kMoments).
    std::vector<const char*> outlinedByDepth = {};
    const char* step = nullptr; // the frame tool's step, when not its default
};

// The benchmark moments of every scene and more of each, at their heaviest
// effects: the intro's words, logo and floor (scene 0); the line cube and its
// screen copies (2), in one run from the start; the tunnel drawn in a
// pbuffer, and its distortion flash at 48 s (3), and the greets' rings and
// cards (4); the plane's landscape, white beams (wide lines into the eye) and
// its DXT1 scroller (1); the credits' pillars lit by the shadow-mapped spot
// (5); the swarm on the terrain, with and without fog, its legs wide lines
// drawn by a vertex program (6); the tentacles (a vertex program), the
// screens and the texture-shader distortion at 161 s (7).
//
// The credits' outlines are 8-pixel lines drawn with GL_EQUAL against the
// pillars' depths, their planes almost those of the faces behind: which of
// their pixels pass depends on the last bit of the line's interpolated
// depth, which the desktop's line rasteriser and the two triangles of the
// ES path compute each in their own way. At 88 and 95 s that leaves 1.2 to
// 1.7 % of the pixels off, along the pillars' edges only.
// Each run is a test of its own, and the long ones take coarser steps (the
// same on both paths), so each stays within a test's time under the
// sanitizers too.
const Moments kMoments[] = {
    {"FromTheStart", -1, {"2.000", "8.000", "12.000", "14.000", "30.000", "36.000", "42.000"}},
    {"Plane", 1, {"18.000", "22.000", "26.000"}},
    {"TunnelAndGreets", 3, {"45.000", "48.000", "50.000", "56.000", "62.000", "66.500", "72.000"}},
    {"Credits", 5, {"80.000", "84.000", "88.000", "95.000"}, {"88.000", "95.000"}},
    {"Bugs", 6, {"106.000", "115.000", "121.600", "130.000", "140.000"}, {}, "0.04"},
    {"End", 7, {"155.000", "160.000", "161.000", "170.000"}},
    {"EndLate", 7, {"180.000", "190.000", "200.000"}, {}, "0.04"},
};

class EsScenes : public testing::TestWithParam<Moments> {
};

void PrintTo(const Moments& moments, std::ostream* out)
{
    *out << moments.name;
}

TEST_P(EsScenes, LookAsOnTheDesktop)
{
    const Moments& moments = GetParam();
    std::string list;
    for (const char* t : moments.times)
        list += std::string(list.empty() ? "" : ",") + t;
    std::string start = moments.scene < 0 ? "" : "--scene " + std::to_string(moments.scene) + " ";
    if (moments.step)
        start += std::string("--step ") + moments.step + " ";
    const std::string desktop = testsupport::freshFolder("es-desktop");
    const std::string es = testsupport::freshFolder("es-es3");
    auto onDesktop = runOnPath(false, start + "--at " + list + " --out " + desktop);
    auto onEs = runOnPath(true, start + "--at " + list + " --out " + es);
    ASSERT_EQ(onDesktop.status, 0) << onDesktop.output;
    ASSERT_EQ(onEs.status, 0) << onEs.output;
    for (const char* t : moments.times) {
        SCOPED_TRACE(std::string("at ") + t + " s");
        const Picture a = readPngFile(desktop + "/" + t + ".png");
        const Picture b = readPngFile(es + "/" + t + ".png");
        ASSERT_EQ(a.width, 640);
        ASSERT_EQ(b.width, 640);
        ASSERT_EQ(a.height, b.height);
        const Agreement agreement = compare(a, b);
        const bool byDepth = std::find_if(moments.outlinedByDepth.begin(), moments.outlinedByDepth.end(),
                                          [t](const char* o) { return std::string(o) == t; }) !=
                             moments.outlinedByDepth.end();
        std::printf("ES against the desktop at %s s: mean %.3f levels, %.3f %% of pixels more than 16 off\n", t,
                    agreement.meanLevels, 100 * agreement.farShare);
        EXPECT_LE(agreement.meanLevels, 2.0);
        EXPECT_LE(agreement.farShare, byDepth ? 0.02 : 0.01);
        EXPECT_GT(agreement.lit, 0.005) << "the desktop picture is black: nothing is compared";
    }
    std::system(("rm -rf '" + desktop + "' '" + es + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(EsPictures, EsScenes, testing::ValuesIn(kMoments),
                         [](const testing::TestParamInfo<Moments>& info) { return std::string(info.param.name); });

// The comparison itself catches a picture that lost what it drew.
TEST(EsPictures, TheComparisonCatchesAMissingPart)
{
    Picture a;
    a.width = 640, a.height = 480;
    a.rgba.assign(size_t(640) * 480 * 4, 0);
    for (int y = 100; y < 200; ++y)
        for (int x = 0; x < 640; ++x)
            a.rgba[(size_t(y) * 640 + size_t(x)) * 4 + 1] = 200;
    EXPECT_EQ(compare(a, a).farShare, 0.0);
    Picture b = a;
    for (int y = 100; y < 110; ++y)
        for (int x = 0; x < 640; ++x)
            b.rgba[(size_t(y) * 640 + size_t(x)) * 4 + 1] = 0;
    EXPECT_GT(compare(a, b).farShare, 0.01);
}

// The whole show, every scene, on the ES path off-screen: the frame tool
// exits 1 on any GL error, so 0 is a show without one.
TEST(EsPictures, TheWholeShowPlaysWithoutAGlError)
{
    const std::string folder = testsupport::freshFolder("es-show");
    auto run = runOnPath(true, "--step 0.1 --at 208 --out " + folder);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("GL error"), std::string::npos) << run.output;
    std::system(("rm -rf '" + folder + "'").c_str());
}

} // namespace
