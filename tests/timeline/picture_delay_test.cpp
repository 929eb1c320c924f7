// The delay from the clock reading to the shown picture: the median of the
// last frames, which ignores a lone long frame and follows a change of frame
// rate, at once where three frames in a row show it; a swap without a
// reading measures nothing.
#include "timeline/PictureDelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Frames one after another, each `delay` seconds from its reading to its swap.
void showFrames(PictureDelay& d, const std::vector<double>& delays)
{
    double at = 100.0;
    for (double delay : delays) {
        d.clockRead(at);
        d.shown(at + delay);
        at += 0.05;
    }
}

std::vector<double> repeat(double delay, int times)
{
    return std::vector<double>(static_cast<size_t>(times), delay);
}

std::vector<double> join(std::vector<double> a, const std::vector<double>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(PictureDelay, PredictsTheMedianOfTheLastFrames)
{
    const int n = PictureDelay::kFrames;
    struct Case {
        const char* what;
        std::vector<double> delays; // seconds, in frame order
        double predicted;
    };
    const Case cases[] = {
        {"nothing measured", {}, 0.0},
        {"one frame", {0.012}, 0.012},
        {"steady frames", repeat(0.008, 40), 0.008},
        {"a lone long frame", join(repeat(0.008, 20), {0.200}), 0.008},
        {"a few long frames among many", join(repeat(0.008, 20), {0.03, 0.008, 0.03, 0.008, 0.03}), 0.008},
        // From 60 to 30 frames a second: more than half the window is enough.
        {"the frame rate drops", join(repeat(0.008, 30), repeat(0.030, n / 2 + 1)), 0.030},
        {"the frame rate rises", join(repeat(0.030, 30), repeat(0.008, n / 2 + 1)), 0.008},
        // A cut to a scene that costs more (or less) to draw: three frames
        // in a row far from the median are followed at once; two are not yet.
        {"a cut to a dearer scene", join(repeat(0.005, 30), repeat(0.025, 3)), 0.025},
        {"two slower frames", join(repeat(0.005, 30), repeat(0.025, 2)), 0.005},
        {"a cut to a cheaper scene", join(repeat(0.025, 30), {0.004, 0.005, 0.006}), 0.005},
        {"three frames a little slower", join(repeat(0.020, 30), repeat(0.024, 3)), 0.020},
        // A stall counts as the longest delay, and the clock never runs back.
        {"stalls", repeat(5.0, 3), PictureDelay::kLongest},
        {"a swap dated before its reading", repeat(-0.01, 3), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureDelay d;
        showFrames(d, c.delays);
        EXPECT_NEAR(d.predicted(), c.predicted, 1e-9);
        EXPECT_EQ(d.measured(), static_cast<long>(c.delays.size()));
    }
}

TEST(PictureDelay, ASwapWithoutAClockReadingMeasuresNothing)
{
    PictureDelay d;
    d.shown(1.0); // a picture drawn before any reading (the loading screen)
    EXPECT_EQ(d.measured(), 0);
    d.clockRead(2.0);
    d.shown(2.01);
    d.shown(2.5); // a second swap of the same reading counts once
    EXPECT_EQ(d.measured(), 1);
    EXPECT_NEAR(d.predicted(), 0.01, 1e-12);
    EXPECT_NEAR(d.last(), 0.01, 1e-12);
    // A later reading replaces one that was never shown.
    d.clockRead(3.0);
    d.clockRead(3.5);
    d.shown(3.52);
    EXPECT_NEAR(d.last(), 0.02, 1e-12);
}

} // namespace

// A frame drawn faster than the prediction is held before its swap, so it is
// shown at the moment predicted; the hold is not the frame's own delay, so
// the prediction still falls when the frames get faster.
TEST(PictureDelay, HoldsAFastFrameUntilItsMomentAndLeavesTheHoldOut)
{
    const double drawing = 0.020, swap = 0.004;
    PictureDelay d;
    EXPECT_LT(d.swapDue(), 0.0); // nothing read: nothing to wait for
    double at = 10.0;
    auto frame = [&](double draw) {
        d.clockRead(at);
        d.drawn(at + draw);
        const double due = d.swapDue();
        const double start = std::max(at + draw, due);
        d.swapStarted(start);
        d.shown(start + swap);
        at += 0.1;
        return start + swap; // when it was shown
    };
    for (int i = 0; i < PictureDelay::kFrames; ++i)
        frame(drawing);
    EXPECT_NEAR(d.predicted(), drawing + swap, 1e-9);

    // Faster frames are held: each is shown at its reading plus the delay
    // predicted when it was drawn.
    const double readAt = at;
    const double predicted = d.predicted();
    EXPECT_NEAR(frame(0.005) - readAt, predicted, 1e-9);
    // ... and after half the window of them the prediction is theirs.
    for (int i = 0; i < PictureDelay::kFrames / 2; ++i)
        frame(0.005);
    EXPECT_NEAR(d.predicted(), 0.005 + swap, 1e-9);

    // A slower frame is shown as soon as it can be, late.
    const double slowRead = at;
    EXPECT_NEAR(frame(0.050) - slowRead, 0.050 + swap, 1e-9);
}
