// Arrangement.h -- turns a score into a list of timed notes: every play of
// every section walks its pattern over its bars, resolving chord steps against
// the bar's chord. Times are whole samples at 44.1 kHz, beat b starting at
// sample round(b * 60 / tempo * 44100), so beat 0 is sample 0.
#pragma once

#include "Score.h"

#include <cstdint>
#include <string>
#include <vector>

namespace synth {

struct NoteEvent {
    int instrument = 0;
    int64_t start = 0;        // first sample
    int64_t gate = 0;         // samples the note is held
    std::vector<double> hz;   // pitches; empty for unpitched hits
    float velocity = 1.0f;
    // The play's ramps, spread over [rampStart, rampEnd) in samples.
    int64_t rampStart = 0, rampEnd = 1;
    Ramp gain, cutoff;

    // The ramp value at a sample; cutoff moves in equal ratios.
    float gainDbAt(int64_t sample) const;
    float cutoffAt(int64_t sample, float fallback) const;
};

struct SectionSpan {
    std::string name;
    int firstBeat = 0;
    int beats = 0;
};

struct Arrangement {
    std::vector<NoteEvent> notes; // sorted by start
    std::vector<SectionSpan> sections;
    double samplesPerBeat = 0.0;
    int64_t lastBeatEnd = 0;      // sample where the last beat ends
    int64_t totalSamples = 0;     // including the tail

    int64_t beatToSample(double beat) const;
};

// Fails (with a message naming the score line) when a play uses chord steps
// in a section without chords.
bool arrange(const Score& score, Arrangement& out, std::string& error);

} // namespace synth
