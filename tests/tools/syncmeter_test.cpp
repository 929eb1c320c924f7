// The outside measure's judgement of a scene drawn partly at random: each
// picture alone matches no reference clearly, but summed at one common
// offset the part that follows show time says how far picture and sound are
// apart; and the goal judges such a window by that offset, or not at all.
#include "tools/syncmeter/StretchOffset.h"
#include "tools/syncmeter/SyncReport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace {

constexpr double kFps = 120.0;   // the reference's pictures per second
constexpr double kStart = 50.0;  // show seconds of its first picture

// A picture of show time t: a band of slowly moving stripes at the top (what
// follows show time), and below it bright random lines (`random` grey
// levels of noise, what a flashing scene draws differently every frame).
GreyPicture pictureAt(double t, std::mt19937& noise, int random)
{
    GreyPicture p(kGreySize, 0);
    std::uniform_int_distribution<int> level(0, random);
    for (int y = 0; y < kGreyHeight; ++y)
        for (int x = 0; x < kGreyWidth; ++x) {
            double v = 0.0;
            if (y < kGreyHeight / 4)
                v = 100.0 + 60.0 * std::sin(2.0 * M_PI * (x / 160.0 + 1.5 * t));
            else if (random > 0)
                v = level(noise) > random * 3 / 4 ? 255.0 : 0.0;
            p[y * kGreyWidth + x] = static_cast<uint8_t>(v);
        }
    return p;
}

struct Fixture {
    MediaContent referenceVideo, recording;
    std::vector<GrabbedPicture> grabs;
};

// Reference pictures over 6 s; grabs about 60 a second from 51 s to 55 s
// (at any phase against the reference's steps, as grabs of a show are) that
// show the moment `offsetMs` after the music heard with them.
void build(Fixture& f, double offsetMs, bool followsTime)
{
    std::mt19937 noise(7);
    std::uniform_real_distribution<double> phase(0.0, 1.0 / kFps);
    for (int n = 0; n < 6 * kFps; ++n)
        f.referenceVideo.pictures.push_back(pictureAt(kStart + n / kFps, noise, 255));
    for (int g = 0; g < 240; ++g) {
        GrabbedPicture grab;
        grab.wall = 1000.0 + g / 60.0;
        grab.heard = grab.changed = true;
        grab.music = kStart + 1.0 + g / 60.0 + phase(noise);
        const double shows = followsTime ? grab.music + offsetMs * 0.001 : kStart + 3.0;
        f.recording.pictures.push_back(pictureAt(shows, noise, 255));
        f.grabs.push_back(grab);
    }
}

TEST(SyncMeter, AStretchOfPicturesDrawnPartlyAtRandomGivesItsOffset)
{
    for (double offsetMs : {-23.0, 0.0, 41.5}) {
        SCOPED_TRACE(offsetMs);
        Fixture f;
        build(f, offsetMs, true);
        const Reference reference{&f.referenceVideo, kStart, kFps};
        // One picture alone: its true moment is not clearly better than one
        // a quarter of a second away (the dating of single pictures wants a
        // best under 0.6 of any rival).
        const int moment = static_cast<int>(std::lround((f.grabs[0].music + offsetMs * 0.001 - kStart) * kFps));
        const long best = pictureDistance(f.recording.pictures[0], f.referenceVideo.pictures[moment]);
        const long far = pictureDistance(f.recording.pictures[0], f.referenceVideo.pictures[moment + 30]);
        EXPECT_GT(double(best) / far, 0.6);

        const StretchOffset o = stretchOffset(f.recording, f.grabs, reference, kStart + 1.0, kStart + 5.0);
        EXPECT_TRUE(o.found);
        EXPECT_TRUE(clearStretch(o)) << o.depth;
        EXPECT_NEAR(o.ms, offsetMs, 1.0);
        EXPECT_EQ(o.pictures, 240);
    }
    // Pictures that do not follow show time at all give no clear offset.
    Fixture still;
    build(still, 0.0, false);
    const Reference reference{&still.referenceVideo, kStart, kFps};
    EXPECT_FALSE(clearStretch(stretchOffset(still.recording, still.grabs, reference, kStart + 1.0, kStart + 5.0)));
}

TEST(SyncMeter, AWindowDatedTooThinlyIsJudgedByItsWholeStretch)
{
    struct Case {
        const char* what;
        int dated;             // of 400 new pictures shown
        double median;         // of those dated, ms
        bool stretchFound;
        double stretchMs, depth;
        bool met;
        const char* says;      // in the reason, when missed
    };
    const Case cases[] = {
        {"dated one by one: the median holds", 300, 4.0, true, 30.0, 0.5, true, ""},
        {"dated one by one, the median too far", 300, 14.0, true, 0.0, 0.5, false, "median +14.0 ms"},
        {"too few dated, a clear stretch within the goal", 10, 40.0, true, -6.0, 0.08, true, ""},
        {"too few dated, a clear stretch beyond it", 10, 0.0, true, 12.5, 0.08, false, "whole-stretch offset +12.5 ms"},
        {"too few dated, the stretch unclear", 10, 0.0, true, 1.0, 0.005, false, "too little to judge"},
        {"too few dated, no least within the range", 10, 0.0, false, -150.0, 0.3, false, "too little to judge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunFigures figures;
        WindowFigures w;
        w.begin = 60.0;
        w.end = 70.0;
        w.grabbed = 600;
        w.picturesPerSecond = 40.0;
        w.dated = c.dated;
        w.median = c.median;
        w.within20 = 0.95;
        w.stretch.found = c.stretchFound;
        w.stretch.ms = c.stretchMs;
        w.stretch.depth = c.depth;
        w.stretch.pictures = 400;
        figures.windows.push_back(w);
        figures.all = w;
        std::string why;
        EXPECT_EQ(checkGoal(figures, why), c.met) << why;
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
    }
}

} // namespace
