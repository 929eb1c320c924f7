// Score.h -- the text score the synthesizer plays: global settings,
// instruments, chords, step patterns on a sixteenth-note grid, and sections
// made of bars in which instruments play patterns.
//
// Format (one statement a line, '#' at the start of a word begins a comment,
// indented lines belong
// to the statement above):
//   tempo 130                  beats per minute
//   tail 2.5                   seconds of sound after the last beat
//   loudness -14               integrated loudness target, LUFS
//   ceiling -1.5               sample peak ceiling, dBFS
//   bitrate 256                MP3 bit rate, kbit/s
//   instrument NAME KIND key=value ...
//   chord NAME ROOT : NOTE NOTE ...       e.g. chord Am a2 : a3 c4 e4
//   pattern NAME
//       steps ...              one step per sixteenth note
//   section NAME BARS
//       chords NAME ...        one chord a bar, repeated over the section
//       INSTRUMENT PATTERN [bars=A-B,C] [gain=DB>DB] [cutoff=HZ>HZ] [shift=SEMITONES]
//
// Steps: '.' rest, '-' holds the previous note one step longer, 'x' a hit,
// 'o' a soft hit, a note name (a2, c#4), 'C' the bar's chord, 'r' its root,
// '1'..'9' its chord tones (counting on into the next octaves). A trailing
// ' raises a chord step by an octave, ',' lowers it; a trailing '~' plays a
// note softly. A word made only of . - x o gives one step per character.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace synth {

struct Instrument {
    std::string name;
    std::string kind; // which voice plays it (see Voices.h)
    std::map<std::string, float> params;

    float param(const std::string& key, float fallback) const
    {
        auto it = params.find(key);
        return it == params.end() ? fallback : it->second;
    }
};

struct Chord {
    std::string name;
    int root = 0;            // MIDI note
    std::vector<int> notes;  // MIDI notes of the voicing, low to high
};

struct Step {
    enum Kind { rest, tie, hit, note, chord, root, tone };
    Kind kind = rest;
    int midi = 0;         // note: the MIDI note
    int index = 0;        // tone: chord tone index from 0
    int octave = 0;       // chord, root, tone: octave shift
    float velocity = 1.0f;
};

struct Pattern {
    std::string name;
    std::vector<Step> steps;
};

// A value that moves linearly from 'from' to 'to' over a play's bars.
struct Ramp {
    bool set = false;
    float from = 0.0f, to = 0.0f;
};

struct Play {
    int instrument = 0;
    int pattern = 0;
    std::vector<int> bars; // bar indices within the section, ascending
    Ramp gain;             // dB
    Ramp cutoff;           // Hz, moves in equal ratios
    int shift = 0;         // semitones
    int line = 0;          // score line, for messages
};

struct Section {
    std::string name;
    int bars = 0;
    std::vector<int> chords; // chord index per bar, cycled
    std::vector<Play> plays;
};

struct Score {
    double tempo = 120.0;      // beats per minute
    double tailSeconds = 2.0;
    float loudness = -14.0f;   // LUFS
    float ceiling = -1.0f;     // dBFS
    int bitrate = 256;         // kbit/s
    std::vector<Instrument> instruments;
    std::vector<Chord> chords;
    std::vector<Pattern> patterns;
    std::vector<Section> sections;

    int totalBeats() const;
};

// Parses a score text. On a fault returns false and puts a message naming
// the line into 'error'.
bool parseScore(const std::string& text, Score& score, std::string& error);

// Parses a note name such as "a2" or "c#4" into a MIDI note (c4 = 60);
// returns -1 when the word is not a note name.
int parseNoteName(const std::string& word);

} // namespace synth
