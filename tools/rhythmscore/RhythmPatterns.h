// RhythmPatterns.h -- the four drum patterns of the rhythm animations.
//
// Each pattern covers 8 beats of the 130 BPM soundtrack at 16 animation
// frames a beat (128 frames, looping): the hits with their peak levels, and
// the frames of the "white" flash commands. The level is the pulse scenes
// read as rhythmLevel; it jumps to a hit's peak on its frame and decays
// towards kFloor until the next hit.
#pragma once

#include <vector>

namespace rhythm {

constexpr int kFrames = 128;
constexpr int kFramesPerBeat = 16;
constexpr float kFloor = 0.06f;
constexpr int kLongestDecay = 14; // frames from a peak down to the floor

struct Hit {
    int frame;
    float peak; // 0..1
};

struct Pattern {
    const char* name;
    std::vector<Hit> hits; // ascending frames, the first at frame 0
    int whiteOn, whiteOff; // frames of "white,1" and "white,0"
};

// 0 four-on-the-floor, 1 offbeat, 2 half-time, 3 syncopated 3-3-2.
const Pattern& pattern(int index);

// The animation's x position (pixels) that gives `level`: the player reads
// rhythmLevel = (corner x + position x + 0.5) / 640, and the corner of a
// shape at the origin sits at position x / 20.
float positionForLevel(float level);

} // namespace rhythm
