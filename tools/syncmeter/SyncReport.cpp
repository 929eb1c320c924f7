// SyncReport.cpp -- window figures, their table, and the goal.
#include "SyncReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kGoalMedian = 10.0; // ms, every window
constexpr double kGoalSpread = 20.0; // ms
constexpr double kGoalShare = 0.9;   // of the dated pictures, within kGoalSpread
constexpr double kJudgedShareFrom = 30.0; // new pictures a second from which the share is judged
constexpr double kLeastDated = 0.25; // of the new pictures shown in a window, for their median to stand for it
constexpr double kLeastDepth = 0.02; // a whole-stretch least sum this far below its rivals is judged

// Takes its values by copy, so sorting leaves the caller's order alone. The rank falls between two
// values when needed: for four values and p = 0.5 it is 1.5, halfway between the second and the
// third. An empty list gives 0, which callers must tell apart from a true 0 by the count.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const double at = p * (values.size() - 1);
    const size_t i = static_cast<size_t>(at);
    const double f = at - i;
    return i + 1 < values.size() ? values[i] * (1 - f) + values[i + 1] * f : values[i];
}

// Figures for the grabs whose heard music lies in [begin, end); the end is left out so that a grab
// on a border counts in one window only. Two lists are kept: offsets of new pictures, which give
// the median, spread and share, and offsets of every dated grab, repeats included, which give only
// `everyMedian`.
WindowFigures figuresOf(const std::vector<GrabbedPicture>& grabs, double begin, double end, double calibration)
{
    WindowFigures w;
    w.begin = begin;
    w.end = end;
    std::vector<double> offsets, everyOffset;
    int changes = 0;
    double firstWall = 0.0, lastWall = 0.0;
    for (const GrabbedPicture& g : grabs) {
        if (!g.heard || g.music < begin || g.music >= end)
            continue;
        if (w.grabbed == 0)
            firstWall = g.wall;
        lastWall = g.wall;
        ++w.grabbed;
        changes += g.changed ? 1 : 0;
        if (!g.dated)
            continue;
        // Positive when the picture shows a later moment than the music heard, so the picture is
        // ahead. A picture at 12.050 s with music at 12.000 s and a calibration of 30 ms gives +20
        // ms.
        const double ms = (g.show - g.music) * 1000.0 - calibration;
        everyOffset.push_back(ms);
        if (g.changed)
            offsets.push_back(ms);
    }
    w.dated = static_cast<int>(offsets.size());
    w.everyDated = static_cast<int>(everyOffset.size());
    w.median = percentile(offsets, 0.5);
    w.p10 = percentile(offsets, 0.1);
    w.p90 = percentile(offsets, 0.9);
    w.everyMedian = percentile(everyOffset, 0.5);
    w.within20 = offsets.empty() ? 0.0
               : double(std::count_if(offsets.begin(), offsets.end(),
                                      [](double v) { return std::fabs(v) <= kGoalSpread; })) / offsets.size();
    // Measured on the wall clock between the first and last heard grab, dated or not. With a
    // single grab there is no span to divide by, and the rate is 0.
    w.picturesPerSecond = lastWall > firstWall ? changes / (lastWall - firstWall) : 0.0;
    return w;
}

} // namespace

void printCuts(const std::vector<GrabbedPicture>& grabs, const ReportSettings& settings)
{
    // Scene lengths in beats at 130 beats a minute: 32 beats last 32 * 60 / 130 = 14.77 s. The
    // running sum is advanced before a cut is tested, so cuts outside the run still move the later
    // ones to their place.
    static const int kSceneBeats[] = {32, 32, 32, 32, 32, 64, 96, 132};
    double cut = 0.0;
    for (int beats : kSceneBeats) {
        cut += beats * 60.0 / 130.0;
        if (cut <= settings.from + 0.01 || cut >= settings.from + settings.seconds) // not the run's own start
            continue;
        // The first new picture dated at or after the cut, in the order grabbed.
        const GrabbedPicture* first = nullptr;
        // The half millisecond below the cut allows for the fitted show time landing just short of
        // it. The 0.1 s limit keeps a much later picture from passing as the scene's first when
        // the real first ones were not dated.
        for (const GrabbedPicture& g : grabs)
            if (g.dated && g.changed && g.show >= cut - 0.0005 && g.show < cut + 0.1) {
                first = &g;
                break;
            }
        if (!first)
            std::printf("cut at %.3f s: no picture of the new scene dated\n", cut);
        else
            std::printf("cut at %.3f s: its first picture grabbed shows %.3f s while %.3f s is heard: %+.1f ms\n", cut,
                        first->show, first->music, (first->show - first->music) * 1000.0 - settings.calibration);
    }
}

// Compares the dated new pictures with the number the window should have shown. At 30 new pictures
// a second over 10 s that is 300, so fewer than 75 dated is too few. A window without grabs is
// caught first, since its rate of 0 would make the comparison pass.
bool tooFewDated(const WindowFigures& w)
{
    return w.grabbed == 0 || w.dated < kLeastDated * w.picturesPerSecond * (w.end - w.begin);
}

bool clearStretch(const StretchOffset& o)
{
    return o.found && o.depth >= kLeastDepth;
}

// Cuts the run into windows, the last one shortened to the run's end, and needs a window length
// above 0 to advance. The small margin stops rounding in the repeated addition from adding a
// sliver of a window. The run's own figures are computed from the grabs again, as medians of
// windows cannot be combined. The `stretch` fields are not filled here.
RunFigures summarise(const std::vector<GrabbedPicture>& grabs, const ReportSettings& settings)
{
    RunFigures run;
    const double end = settings.from + settings.seconds;
    for (double begin = settings.from; begin < end - 1e-9; begin += settings.window)
        run.windows.push_back(figuresOf(grabs, begin, std::min(end, begin + settings.window), settings.calibration));
    run.all = figuresOf(grabs, settings.from, end, settings.calibration);
    return run;
}

void printTable(const RunFigures& figures)
{
    std::printf("| show time (s) | new pictures dated, of grabs | picture - sound: median | 10th..90th "
                "| within +-20 ms | median, every grab | new pictures/s | whole stretch |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    auto row = [](const WindowFigures& w, const char* label) {
        char range[64];
        if (label)
            std::snprintf(range, sizeof range, "%s", label);
        else
            std::snprintf(range, sizeof range, "%.1f-%.1f", w.begin, w.end);
        char stretch[64] = "-";
        // When the format is "none" the remaining arguments are simply ignored by snprintf.
        if (w.stretch.pictures > 0)
            std::snprintf(stretch, sizeof stretch, w.stretch.found ? "%+.1f ms (depth %.1f %%%s)" : "none",
                          w.stretch.ms, 100.0 * w.stretch.depth, clearStretch(w.stretch) ? "" : ", unclear");
        // With nothing dated the percentiles are all 0 and would read as perfect sync, so dashes
        // are printed instead.
        if (w.dated == 0) {
            std::printf("| %s | 0 of %d | - | - | - | - | %.1f | %s |\n", range, w.grabbed, w.picturesPerSecond,
                        stretch);
            return;
        }
        std::printf("| %s | %d of %d | %+.1f ms | %+.1f..%+.1f ms | %.0f %% | %+.1f ms (%d) | %.1f | %s |\n", range,
                    w.dated, w.grabbed, w.median, w.p10, w.p90, 100.0 * w.within20, w.everyMedian, w.everyDated,
                    w.picturesPerSecond, stretch);
    };
    for (const WindowFigures& w : figures.windows)
        row(w, nullptr);
    row(figures.all, "all");
}

// Goes through all windows before answering and gathers each miss in `why`, separated by
// semicolons; the goal is met exactly when `why` stays empty. A `medianLimit` above 0 replaces the
// standard 10 ms bound and also turns off the judgement of the share.
bool checkGoal(const RunFigures& figures, std::string& why, double medianLimit)
{
    why.clear();
    char line[160];
    const double limit = medianLimit > 0 ? medianLimit : kGoalMedian;
    for (const WindowFigures& w : figures.windows) {
        const bool byStretch = tooFewDated(w);
        // A window with too few dated pictures is not failed at once: a clear whole-stretch offset
        // can stand in for its median. With neither, it counts as a miss, so an unmeasured window
        // cannot pass the goal.
        if (byStretch && !clearStretch(w.stretch)) {
            std::snprintf(line, sizeof line, "%s%.1f-%.1f s: %d of %d pictures dated and no clear whole-stretch offset, "
                          "too little to judge", why.empty() ? "" : "; ", w.begin, w.end, w.dated, w.grabbed);
            why += line;
            continue;
        }
        // Both values already have to be on the same calibrated scale here, since one limit is
        // applied to either.
        const double median = byStretch ? w.stretch.ms : w.median;
        if (std::fabs(median) > limit) {
            std::snprintf(line, sizeof line, "%s%.1f-%.1f s: %s %+.1f ms, beyond +-%.0f ms", why.empty() ? "" : "; ",
                          w.begin, w.end, byStretch ? "whole-stretch offset" : "median", median, limit);
            why += line;
        }
    }
    const bool judgeShare = medianLimit <= 0; // a looser bound judges the medians only
    if (!judgeShare)
        return why.empty();
    // Below 30 new pictures a second the share is printed but not judged:
    // there each picture stays 33 ms or more and the frame times under the
    // virtual display swing by tens of ms, which the clock cannot foresee.
    if (tooFewDated(figures.all))
        std::printf("goal: the share within +-%.0f ms is not judged: %d of the run's new pictures were dated one by one\n",
                    kGoalSpread, figures.all.dated);
    else if (figures.all.picturesPerSecond < kJudgedShareFrom)
        std::printf("goal: %.0f %% of the pictures within +-%.0f ms at %.1f new pictures a second (the share is judged from %.0f)\n",
                    100.0 * figures.all.within20, kGoalSpread, figures.all.picturesPerSecond, kJudgedShareFrom);
    else if (figures.all.within20 < kGoalShare) {
        // Reached only when enough pictures were dated and the run is fast enough; the two cases
        // before it print a note and leave `why` as it was.
        std::snprintf(line, sizeof line, "%s%.0f %% of the pictures within +-%.0f ms, not %.0f %%", why.empty() ? "" : "; ",
                      100.0 * figures.all.within20, kGoalSpread, 100.0 * kGoalShare);
        why += line;
    }
    return why.empty();
}
