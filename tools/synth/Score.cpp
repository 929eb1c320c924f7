// Score.cpp -- reads the text score into instruments, chords, patterns and
// sections, checking every name and number as it goes.
#include "Score.h"

#include <cstdlib>
#include <sstream>

namespace synth {

namespace {

// Parses a line-based score into lists that refer to each other by index. Lines without
// indentation are statements, and a pattern or section statement opens a block that the following
// indented lines fill. Names are looked up as lines are read, so chords, instruments and patterns
// must be defined before a section uses them. Small helpers turn single words into numbers, ramps,
// bar lists and steps and report only success or failure; parseScore adds the message and stops at
// the first error.
std::vector<std::string> splitWords(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

// Succeeds only when the whole word is a number, so "1.5x" fails. out is overwritten even on
// failure, and the decimal point follows the C locale.
bool parseNumber(const std::string& s, double& out)
{
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0';
}

bool parseInt(const std::string& s, int& out)
{
    if (s.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // strtol returns its extreme values on overflow, and the range check rejects those as well.
    // out is left alone on failure.
    if (!end || *end != '\0' || v < -100000 || v > 100000) return false;
    out = static_cast<int>(v);
    return true;
}

// "a>b" or a single value "a" (then from = to).
bool parseRamp(const std::string& s, Ramp& ramp)
{
    // Only the first '>' splits the word. "1>2>3" fails because "2>3" is not a number, and ramp is
    // changed only after both ends have been read.
    size_t gt = s.find('>');
    double a = 0, b = 0;
    if (gt == std::string::npos) {
        if (!parseNumber(s, a)) return false;
        b = a;
    } else if (!parseNumber(s.substr(0, gt), a) || !parseNumber(s.substr(gt + 1), b)) {
        return false;
    }
    ramp.set = true;
    ramp.from = static_cast<float>(a);
    ramp.to = static_cast<float>(b);
    return true;
}

// "0-3,6,8-9" into sorted bar indices below 'limit'.
bool parseBars(const std::string& s, int limit, std::vector<int>& bars)
{
    // Marking bars in a table sorts them and merges overlaps: "4,0-2,1" with limit 8 gives 0, 1,
    // 2, 4.
    std::vector<bool> used(limit, false);
    std::istringstream in(s);
    std::string part;
    while (std::getline(in, part, ',')) {
        size_t dash = part.find('-');
        int a = 0, b = 0;
        if (dash == std::string::npos) {
            if (!parseInt(part, a)) return false;
            b = a;
        } else if (!parseInt(part.substr(0, dash), a) || !parseInt(part.substr(dash + 1), b)) {
            return false;
        }
        // Must come before the marking loop, since a and b index the table directly. Reversed
        // ranges such as "3-1" are refused too.
        if (a < 0 || b < a || b >= limit) return false;
        for (int i = a; i <= b; ++i) used[i] = true;
    }
    bars.clear();
    for (int i = 0; i < limit; ++i)
        if (used[i]) bars.push_back(i);
    // An empty list is an error, so an empty value cannot silence a play by accident.
    return !bars.empty();
}

// Gives the index of the first match, or -1. Stored indices stay valid because the lists are only
// appended to while a score is read.
template <typename T>
int findByName(const std::vector<T>& items, const std::string& name)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].name == name) return static_cast<int>(i);
    return -1;
}

// Reads one step from the end inwards: first an optional '~' for a softer step, then octave marks,
// then the symbol itself. So "3'~" is tone 3 an octave up and soft, while "3~'" is refused. On
// failure step may be partly filled.
bool parseStep(const std::string& word, Step& step)
{
    std::string w = word;
    step = Step();
    if (!w.empty() && w.back() == '~') {
        step.velocity = 0.6f;
        w.pop_back();
    }
    while (!w.empty() && (w.back() == '\'' || w.back() == ',')) {
        // Marks add up, so "1''" raises by two octaves and one ' cancels one comma.
        step.octave += w.back() == '\'' ? 1 : -1;
        w.pop_back();
    }
    if (w.empty()) return false;
    // Rests, ties and hits have no pitch, so octave marks that do not cancel out make the word
    // invalid.
    if (w == ".") { step.kind = Step::rest; return step.octave == 0; }
    if (w == "-") { step.kind = Step::tie; return step.octave == 0; }
    if (w == "x") { step.kind = Step::hit; return step.octave == 0; }
    // Multiplying keeps the effect of '~': "o~" ends at 0.6 * 0.5 = 0.3.
    if (w == "o") { step.kind = Step::hit; step.velocity *= 0.5f; return step.octave == 0; }
    if (w == "C") { step.kind = Step::chord; return true; }
    if (w == "r") { step.kind = Step::root; return true; }
    if (w.size() == 1 && w[0] >= '1' && w[0] <= '9') {
        step.kind = Step::tone;
        // Tones count from 1 in the score and from 0 in the index.
        step.index = w[0] - '1';
        return true;
    }
    int midi = parseNoteName(w);
    // A note name already contains its octave, so "c4'" is refused.
    if (midi < 0 || step.octave != 0) return false;
    step.kind = Step::note;
    step.midi = midi;
    return true;
}

// Recognises several drum steps written as one word, such as "x.o-". Single characters are left to
// parseStep, and a word with '~' or octave marks does not qualify.
bool compactDrumWord(const std::string& w)
{
    if (w.size() < 2) return false;
    for (char c : w)
        if (c != '.' && c != '-' && c != 'x' && c != 'o') return false;
    return true;
}

} // namespace

// Returns a MIDI number, or -1 if the word is not a lower-case letter, an optional '#' and one
// digit from 0 to 8. For example, c4 is 12 * 5 + 0 = 60, and f#3 is 12 * 4 + 5 + 1 = 54.
int parseNoteName(const std::string& word)
{
    static const int offsets[7] = {9, 11, 0, 2, 4, 5, 7}; // a b c d e f g
    if (word.size() < 2 || word.size() > 3 || word[0] < 'a' || word[0] > 'g') return -1;
    int semis = offsets[word[0] - 'a'];
    size_t i = 1;
    if (word[i] == '#') {
        semis += 1;
        ++i;
    }
    // The digit must be the last character, so "c#" without an octave and "c44" both fail.
    if (i + 1 != word.size() || word[i] < '0' || word[i] > '8') return -1;
    return 12 * (word[i] - '0' + 1) + semis;
}

// Every bar counts four beats, whatever the section.
int Score::totalBeats() const
{
    int bars = 0;
    for (const Section& s : sections) bars += s.bars;
    return bars * 4;
}

// Resets score first and fills it line by line, so after a failure it holds whatever was read
// before the error.
bool parseScore(const std::string& text, Score& score, std::string& error)
{
    score = Score();
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    // Set to inPattern or inSection only after the matching list has grown, which makes the back()
    // calls below valid.
    enum { none, inPattern, inSection } block = none;

    auto fail = [&](const std::string& what) {
        error = "score line " + std::to_string(lineNo) + ": " + what;
        return false;
    };

    while (std::getline(in, raw)) {
        ++lineNo;
        // '#' starts a comment at the start of a word; inside a word it is a sharp.
        std::string line = raw;
        // In "f#3 # bass" the first '#' follows a letter and stays, while the second follows a
        // space and cuts the line there.
        for (size_t i = 0; i < line.size(); ++i)
            if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
                line.resize(i);
                break;
            }
        std::vector<std::string> w = splitWords(line);
        // Blank and comment lines are skipped before block is touched, so they may stand inside a
        // pattern or section.
        if (w.empty()) continue;
        bool indented = !line.empty() && (line[0] == ' ' || line[0] == '\t');

        if (indented) {
            if (block == inPattern) {
                Pattern& p = score.patterns.back();
                for (const std::string& word : w) {
                    if (compactDrumWord(word)) {
                        for (char c : word) {
                            Step s;
                            // The result can be ignored: compactDrumWord let through only
                            // characters that parseStep accepts on their own.
                            parseStep(std::string(1, c), s);
                            p.steps.push_back(s);
                        }
                        continue;
                    }
                    Step s;
                    if (!parseStep(word, s)) return fail("bad step '" + word + "'");
                    p.steps.push_back(s);
                }
                continue;
            }
            if (block != inSection) return fail("indented line outside a pattern or section");
            Section& sec = score.sections.back();
            if (w[0] == "chords") {
                // A later chords line in the same section replaces the earlier one.
                sec.chords.clear();
                for (size_t i = 1; i < w.size(); ++i) {
                    int c = findByName(score.chords, w[i]);
                    if (c < 0) return fail("unknown chord '" + w[i] + "'");
                    sec.chords.push_back(c);
                }
                if (sec.chords.empty()) return fail("chords without names");
                continue;
            }
            if (w.size() < 2) return fail("a play needs an instrument and a pattern");
            Play play;
            play.line = lineNo;
            play.instrument = findByName(score.instruments, w[0]);
            if (play.instrument < 0) return fail("unknown instrument '" + w[0] + "'");
            play.pattern = findByName(score.patterns, w[1]);
            if (play.pattern < 0) return fail("unknown pattern '" + w[1] + "'");
            // A play covers the whole section unless a bars setting replaces this list.
            for (int i = 0; i < sec.bars; ++i) play.bars.push_back(i);
            for (size_t i = 2; i < w.size(); ++i) {
                size_t eq = w[i].find('=');
                if (eq == std::string::npos) return fail("expected key=value, got '" + w[i] + "'");
                std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
                bool ok = false;
                // The limit is the section's own bar count: with 8 bars the highest index accepted
                // is 7.
                if (key == "bars") ok = parseBars(value, sec.bars, play.bars);
                else if (key == "gain") ok = parseRamp(value, play.gain);
                else if (key == "cutoff") ok = parseRamp(value, play.cutoff) && play.cutoff.from > 0 && play.cutoff.to > 0;
                else if (key == "shift") ok = parseInt(value, play.shift) && play.shift >= -48 && play.shift <= 48;
                else return fail("unknown play setting '" + key + "'");
                if (!ok) return fail("bad value for '" + key + "'");
            }
            sec.plays.push_back(play);
            continue;
        }

        // Any statement ends the open block, so an indented line after, say, a tempo statement is
        // an error.
        block = none;
        const std::string& cmd = w[0];
        double v = 0;
        if (cmd == "tempo" || cmd == "tail" || cmd == "loudness" || cmd == "ceiling" || cmd == "bitrate") {
            if (w.size() != 2 || !parseNumber(w[1], v)) return fail("'" + cmd + "' needs one number");
            if (cmd == "tempo") {
                if (v < 40 || v > 300) return fail("tempo out of range 40..300");
                score.tempo = v;
            } else if (cmd == "tail") {
                if (v < 0 || v > 30) return fail("tail out of range 0..30 s");
                score.tailSeconds = v;
            } else if (cmd == "loudness") {
                if (v < -40 || v > -5) return fail("loudness out of range -40..-5 LUFS");
                score.loudness = static_cast<float>(v);
            } else if (cmd == "ceiling") {
                if (v < -20 || v > 0) return fail("ceiling out of range -20..0 dBFS");
                score.ceiling = static_cast<float>(v);
            } else {
                if (v < 128 || v > 320) return fail("bitrate out of range 128..320");
                // A fraction is cut off: 192.7 becomes 192.
                score.bitrate = static_cast<int>(v);
            }
        } else if (cmd == "instrument") {
            if (w.size() < 3) return fail("instrument needs a name and a kind");
            if (findByName(score.instruments, w[1]) >= 0) return fail("instrument '" + w[1] + "' defined twice");
            Instrument ins;
            ins.name = w[1];
            ins.kind = w[2];
            for (size_t i = 3; i < w.size(); ++i) {
                size_t eq = w[i].find('=');
                if (eq == std::string::npos || !parseNumber(w[i].substr(eq + 1), v))
                    return fail("expected key=number, got '" + w[i] + "'");
                // A key given twice keeps its last value.
                ins.params[w[i].substr(0, eq)] = static_cast<float>(v);
            }
            score.instruments.push_back(ins);
        } else if (cmd == "chord") {
            // The colon must be a word of its own, and at least one note must follow it.
            if (w.size() < 5 || w[3] != ":") return fail("chord needs: NAME ROOT : NOTE ...");
            if (findByName(score.chords, w[1]) >= 0) return fail("chord '" + w[1] + "' defined twice");
            Chord c;
            c.name = w[1];
            c.root = parseNoteName(w[2]);
            if (c.root < 0) return fail("bad root '" + w[2] + "'");
            for (size_t i = 4; i < w.size(); ++i) {
                int n = parseNoteName(w[i]);
                if (n < 0) return fail("bad chord note '" + w[i] + "'");
                c.notes.push_back(n);
            }
            score.chords.push_back(c);
        } else if (cmd == "pattern") {
            if (w.size() != 2) return fail("pattern needs one name");
            if (findByName(score.patterns, w[1]) >= 0) return fail("pattern '" + w[1] + "' defined twice");
            score.patterns.push_back(Pattern{w[1], {}});
            block = inPattern;
        } else if (cmd == "section") {
            int bars = 0;
            // parseInt runs before the range tests, which therefore see the parsed count. Section
            // names, unlike the others, may repeat.
            if (w.size() != 3 || !parseInt(w[2], bars) || bars < 1 || bars > 1000)
                return fail("section needs a name and a bar count 1..1000");
            Section s;
            s.name = w[1];
            s.bars = bars;
            score.sections.push_back(s);
            block = inSection;
        } else {
            return fail("unknown statement '" + cmd + "'");
        }
    }
    // Whether a pattern stayed empty is known only once all lines are read, so this message names
    // the pattern instead of a line.
    for (const Pattern& p : score.patterns)
        if (p.steps.empty()) {
            error = "pattern '" + p.name + "' has no steps";
            return false;
        }
    if (score.sections.empty()) {
        error = "score has no sections";
        return false;
    }
    return true;
}

} // namespace synth
