// RhythmPatterns.cpp -- the pattern table.
#include "RhythmPatterns.h"

namespace rhythm {

namespace {

std::vector<Hit> fourOnTheFloor()
{
    std::vector<Hit> hits;
    for (int beat = 0; beat < 8; ++beat) {
        // Bar downbeats strongest, then beats 2 and 6, the others lighter.
        float peak = beat % 4 == 0 ? 1.0f : beat % 2 == 0 ? 0.9f : 0.8f;
        hits.push_back({beat * kFramesPerBeat, peak});
    }
    hits.push_back({7 * kFramesPerBeat + 8, 0.45f}); // a pickup into the loop
    return hits;
}

std::vector<Hit> offbeat()
{
    std::vector<Hit> hits;
    for (int beat = 0; beat < 8; ++beat) {
        hits.push_back({beat * kFramesPerBeat, 0.35f});      // the kick, soft
        hits.push_back({beat * kFramesPerBeat + 8, 0.9f});   // the "and", strong
    }
    return hits;
}

std::vector<Hit> halfTime()
{
    // Kick on 1, backbeat on 3 of each bar, a ghost kick before the next bar.
    return {{0, 1.0f}, {32, 0.95f}, {56, 0.5f}, {64, 1.0f}, {96, 0.95f}, {120, 0.5f}};
}

std::vector<Hit> syncopated()
{
    // 3 + 3 + 2 eighths per bar.
    return {{0, 1.0f}, {24, 0.85f}, {48, 0.9f}, {64, 1.0f}, {88, 0.85f}, {112, 0.9f}};
}

} // namespace

const Pattern& pattern(int index)
{
    static const Pattern patterns[4] = {
        {"four-on-the-floor", fourOnTheFloor(), 120, 124},
        {"offbeat", offbeat(), 96, 100},
        {"half-time", halfTime(), 64, 68},
        {"syncopated", syncopated(), 112, 116},
    };
    return patterns[index & 3];
}

float positionForLevel(float level)
{
    return (640.0f * level - 0.5f) / 1.05f;
}

} // namespace rhythm
