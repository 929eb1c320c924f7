// SoundDating.h -- which moment of the music was heard at each instant of a
// recording: the recorded sound is matched against the soundtrack's own
// samples, block by block, to the sample, and the recording's packet stamps
// put its samples on the wall clock.
//
// The sound server plays the music as it was handed over, so a block of the
// recording equals a stretch of the soundtrack shifted by a whole number of
// samples; the shift only changes where the output slipped (a stall, a seek),
// and is looked for again near where it was.
#pragma once

#include "MediaReader.h"
#include "Soundtrack.h"

#include <vector>

class SoundDating {
public:
    // `fromSeconds`: music time near which the recording's first sound starts
    // (the start scene's time). False (said) when the recording's sound
    // cannot be matched at all.
    bool match(const MediaContent& recording, const Soundtrack& music, double fromSeconds);

    // Music seconds heard at `wallSeconds` (a recording stamp); false where
    // no block near that instant was matched (silence, or before the music).
    bool musicAt(double wallSeconds, double& musicSeconds) const;

    int blocksMatched = 0; // blocks of sound found in the soundtrack
    int blocksHeard = 0;   // blocks that held sound at all
    int jumps = 0;         // changes of the shift after the first match
    double soundStartWall = 0.0; // wall seconds of the recording's sample 0

private:
    std::vector<long long> shifts; // per block: music sample - recording sample, or kNone
    int rate = 0;                  // samples per second of both
    long long firstMatched = 0, lastMatched = -1; // blocks
};
