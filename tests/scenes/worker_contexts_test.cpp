// Scenes that hand part of their drawing to worker contexts (where the
// platform allows it) give the same pictures as on one context, pixel for
// pixel: the frame tool with workers and with QUORVEX_DRAW_THREADS=0.
//   end: a cut's old view on a worker, the new view's wide glowing passes on
//        another; a view's wide and middle passes on two workers between cuts
//   bugs: the lattice drawn onto the picture from a worker under the swarm
#include "support/FrameRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct SceneMoments {
    const char* name;
    const char* scene;              // the frame tool's --scene
    std::vector<const char*> times; // timeline seconds, as the pictures are named
    size_t leastLit;                // pixels a picture must light at least
};

class WorkerContexts : public ::testing::TestWithParam<SceneMoments> {};

} // namespace

TEST_P(WorkerContexts, DrawTheSamePictureAsOneContext)
{
    const SceneMoments& moments = GetParam();
    std::string at;
    for (const char* t : moments.times)
        at += (at.empty() ? "" : ",") + std::string(t);
    const std::string arguments = std::string("--scene ") + moments.scene + " --step 0.05 --at " + at + " --out ";
    const std::string two = testsupport::freshFolder(std::string("workers_") + moments.name);
    const std::string one = testsupport::freshFolder(std::string("one_context_") + moments.name);
    const auto parallel = testsupport::runFrameTool(arguments + two);
    ASSERT_EQ(parallel.status, 0) << parallel.output;
    setenv("QUORVEX_DRAW_THREADS", "0", 1);
    const auto single = testsupport::runFrameTool(arguments + one);
    unsetenv("QUORVEX_DRAW_THREADS");
    ASSERT_EQ(single.status, 0) << single.output;
    for (const char* t : moments.times) {
        const std::string name = std::string(t) + ".png";
        const auto a = testsupport::readPngFile(two + "/" + name);
        const auto b = testsupport::readPngFile(one + "/" + name);
        ASSERT_EQ(a.width, 640) << name;
        ASSERT_EQ(a.rgba.size(), b.rgba.size()) << name;
        size_t differing = 0, lit = 0;
        for (size_t i = 0; i < a.rgba.size(); i += 4) {
            differing += a.rgba[i] != b.rgba[i] || a.rgba[i + 1] != b.rgba[i + 1] || a.rgba[i + 2] != b.rgba[i + 2];
            lit += std::max({a.rgba[i], a.rgba[i + 1], a.rgba[i + 2]}) > 16;
        }
        EXPECT_EQ(differing, 0u) << name;
        EXPECT_GT(lit, moments.leastLit) << name;
    }
}

// End: inside the cuts at 162.5, 164.3 and 191.6 s (two screens each) and
// between them (one screen). Bugs: its first frames, a glide, the gathering.
INSTANTIATE_TEST_SUITE_P(Scenes, WorkerContexts,
                         ::testing::Values(SceneMoments{"End", "7",
                                                        {"162.700", "163.600", "164.450", "164.900", "191.850"},
                                                        5000},
                                           SceneMoments{"Bugs", "6", {"103.450", "110.000", "140.000"}, 5000}),
                         [](const ::testing::TestParamInfo<SceneMoments>& info) { return info.param.name; });
