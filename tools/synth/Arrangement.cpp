// Arrangement.cpp -- walks each play's pattern over its bars and collects the
// notes it sounds.
#include "Arrangement.h"
#include "Dsp.h"

#include <algorithm>
#include <cmath>

namespace synth {

// Interpolates linearly in decibels and holds the end values outside the ramp: from -12 to 0 dB,
// the midpoint gives -6. The division needs rampEnd above rampStart, which arrange() ensures.
float NoteEvent::gainDbAt(int64_t sample) const
{
    if (!gain.set) return 0.0f;
    double f = std::clamp(double(sample - rampStart) / double(rampEnd - rampStart), 0.0, 1.0);
    return static_cast<float>(gain.from + (gain.to - gain.from) * f);
}

float NoteEvent::cutoffAt(int64_t sample, float fallback) const
{
    if (!cutoff.set) return fallback;
    double f = std::clamp(double(sample - rampStart) / double(rampEnd - rampStart), 0.0, 1.0);
    // Equal ratios per unit of time: 200 to 3200 Hz passes 800 halfway. Both ends must be above
    // zero.
    return static_cast<float>(cutoff.from * std::pow(double(cutoff.to) / cutoff.from, f));
}

int64_t Arrangement::beatToSample(double beat) const
{
    // Rounding from the beat number, not adding up rounded steps, keeps errors from piling up: at
    // tempo 130, beat 4 is sample 81415, while four rounded beats of 20354 would give 81416.
    return static_cast<int64_t>(std::llround(beat * samplesPerBeat));
}

bool arrange(const Score& score, Arrangement& out, std::string& error)
{
    out = Arrangement();
    out.samplesPerBeat = kSampleRate * 60.0 / score.tempo;

    int sectionBeat = 0;
    for (const Section& sec : score.sections) {
        out.sections.push_back(SectionSpan{sec.name, sectionBeat, sec.bars * 4});
        for (const Play& play : sec.plays) {
            const Pattern& pat = score.patterns[play.pattern];
            // Needs at least one bar; bars count from the section's start and are expected in
            // ascending order.
            const int firstBar = play.bars.front();
            NoteEvent proto;
            proto.instrument = play.instrument;
            proto.gain = play.gain;
            proto.cutoff = play.cutoff;
            proto.rampStart = out.beatToSample(sectionBeat + firstBar * 4);
            // The ramp spans first to last bar, gaps included: bars 4 to 7 cover section beats 16
            // to 32.
            proto.rampEnd = std::max(proto.rampStart + 1, out.beatToSample(sectionBeat + (play.bars.back() + 1) * 4));

            NoteEvent open;
            bool isOpen = false;
            int64_t openEndStep = 0; // section step where the open note stops
            // A note reaches the list only here, once its end is known. Its gate is the difference
            // of two rounded positions, so a note that follows directly starts on the exact sample
            // where this one stops.
            auto close = [&]() {
                if (!isOpen) return;
                open.gate = out.beatToSample(sectionBeat + openEndStep * 0.25) - open.start;
                out.notes.push_back(open);
                isOpen = false;
            };

            for (size_t bi = 0; bi < play.bars.size(); ++bi) {
                int bar = play.bars[bi];
                if (bi > 0 && play.bars[bi - 1] != bar - 1) close(); // a gap in the bars ends the note
                // Chords repeat bar by bar from the section's start: with four chords, bar 5 takes
                // the second.
                const Chord* chord = sec.chords.empty() ? nullptr
                                   : &score.chords[sec.chords[bar % sec.chords.size()]];
                for (int s = 0; s < 16; ++s) {
                    // The pattern runs from the play's first bar, and skipped bars still advance
                    // it.
                    const Step& st = pat.steps[((bar - firstBar) * 16 + s) % pat.steps.size()];
                    int64_t step = bar * 16 + s;
                    if (st.kind == Step::tie) {
                        // A tie with no open note, as after a rest or a gap, stays silent.
                        if (isOpen) openEndStep = step + 1;
                        continue;
                    }
                    close();
                    if (st.kind == Step::rest) continue;

                    open = proto;
                    open.start = out.beatToSample(sectionBeat + step * 0.25);
                    open.velocity = st.velocity;
                    std::vector<int> midi;
                    if (st.kind == Step::note) {
                        // A hit adds no pitch, so its hz stays empty.
                        midi.push_back(st.midi);
                    } else if (st.kind != Step::hit) {
                        if (!chord) {
                            error = "score line " + std::to_string(play.line) + ": chord step in section '"
                                  + sec.name + "', which has no chords";
                            return false;
                        }
                        // Indexes past the chord climb by octaves: with three notes, index 4 gives
                        // the second note plus 12.
                        int n = static_cast<int>(chord->notes.size());
                        if (st.kind == Step::chord) midi = chord->notes;
                        else if (st.kind == Step::root) midi.push_back(chord->root);
                        else midi.push_back(chord->notes[st.index % n] + 12 * (st.index / n));
                        for (int& m : midi) m += 12 * st.octave;
                    }
                    for (int m : midi) open.hz.push_back(midiToHz(m + play.shift));
                    isOpen = true;
                    openEndStep = step + 1;
                }
            }
            close();
        }
        sectionBeat += sec.bars * 4;
    }
    // Plays were appended one after another; the stable sort keeps that order among notes starting
    // together.
    std::stable_sort(out.notes.begin(), out.notes.end(),
                     [](const NoteEvent& a, const NoteEvent& b) { return a.start < b.start; });
    out.lastBeatEnd = out.beatToSample(sectionBeat);
    out.totalSamples = out.lastBeatEnd + static_cast<int64_t>(std::llround(score.tailSeconds * kSampleRate));
    return true;
}

} // namespace synth
