// synth_test.cpp -- the soundtrack synthesizer: the score language, the
// arrangement's timing, the loudness meter against known levels, and
// repeatable output. Relies on the synthesizer library from tools/synth.
#include "Arrangement.h"
#include "Loudness.h"
#include "Mixer.h"
#include "Mp3File.h"
#include "Score.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const char* kHeader = "tempo 120\n"
                      "instrument k kick\n"
                      "instrument b bass\n"
                      "chord Am a2 : a3 c4 e4\n"
                      "pattern p\n    x...\n";

TEST(SynthScore, FaultsNameTheLine)
{
    struct Case {
        const char* text;
        int line;
    };
    const Case cases[] = {
        {"tempo fast\n", 1},
        {"tempo 500\n", 1},
        {"\nwhat 3\n", 2},
        {"pattern p\n    x . h2\n", 2},           // not a step
        {"chord X a2 a3\n", 1},                     // missing ':'
        {"chord X a2 : h3\n", 1},                   // not a note
        {"section s 4\n    nobody p\n", 2},         // unknown instrument
        {"instrument k kick\nsection s 4\n    k nothing\n", 3},
        {"instrument k kick\npattern p\n    x\nsection s 4\n    k p bars=2-9\n", 5}, // bars beyond the section
        {"instrument k kick\npattern p\n    x\nsection s 4\n    k p cutoff=0>100\n", 5},
        {"instrument k kick\npattern p\n    x\nsection s 4\n    chords Bm\n", 5},
        {"    x...\n", 1},                          // indented line outside a block
    };
    for (const Case& c : cases) {
        synth::Score score;
        std::string error;
        EXPECT_FALSE(synth::parseScore(c.text, score, error)) << c.text;
        EXPECT_NE(error.find("line " + std::to_string(c.line) + ":"), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(SynthScore, ChordStepsNeedChords)
{
    synth::Score score;
    synth::Arrangement arr;
    std::string error;
    ASSERT_TRUE(synth::parseScore(std::string(kHeader) + "pattern q\n    r\nsection s 1\n    b q\n", score, error)) << error;
    EXPECT_FALSE(synth::arrange(score, arr, error));
    EXPECT_NE(error.find("line 10:"), std::string::npos) << error;
}

TEST(SynthScore, NoteNames)
{
    EXPECT_EQ(synth::parseNoteName("c4"), 60);
    EXPECT_EQ(synth::parseNoteName("a4"), 69);
    EXPECT_EQ(synth::parseNoteName("g#3"), 56);
    EXPECT_EQ(synth::parseNoteName("a0"), 21);
    EXPECT_EQ(synth::parseNoteName("h2"), -1);
    EXPECT_EQ(synth::parseNoteName("c"), -1);
    EXPECT_EQ(synth::parseNoteName("c#"), -1);
    EXPECT_EQ(synth::parseNoteName("c44"), -1);
}

// Steps land on the sixteenth grid of the tempo, ties lengthen notes, chord
// steps follow the bar's chord, and bar lists leave the other bars silent.
TEST(SynthScore, ArrangementTiming)
{
    const std::string text = std::string(kHeader) +
        "chord F f2 : a3 c4 f4\n"
        "pattern line\n"
        "    r, - . 3'  x . . .  a4 --- ----\n"
        "section one 1\n"
        "    k p\n"
        "section two 3\n"
        "    chords Am F\n"
        "    b line bars=1-2 shift=12\n";
    synth::Score score;
    synth::Arrangement arr;
    std::string error;
    ASSERT_TRUE(synth::parseScore(text, score, error)) << error;
    ASSERT_TRUE(synth::arrange(score, arr, error)) << error;
    EXPECT_EQ(score.totalBeats(), 16);
    EXPECT_DOUBLE_EQ(arr.samplesPerBeat, 22050.0);
    const double step = 22050.0 / 4;

    struct Expect {
        int instrument;
        double startStep; // sixteenths from the top
        double gateSteps;
        double hz;        // 0 = unpitched
    };
    // Kick: four hits of one bar. Bass in bars 1 (F) and 2 (Am), one octave up.
    const Expect expected[] = {
        {0, 0, 1, 0}, {0, 4, 1, 0}, {0, 8, 1, 0}, {0, 12, 1, 0},
        {1, 32, 2, 87.307},  {1, 35, 1, 1396.913}, {1, 36, 1, 0}, {1, 40, 8, 880.0}, // bar 1 (section bar 1: F)
        {1, 48, 2, 110.0},   {1, 51, 1, 1318.510}, {1, 52, 1, 0}, {1, 56, 8, 880.0}, // bar 2 (Am)
    };
    ASSERT_EQ(arr.notes.size(), std::size(expected));
    for (size_t i = 0; i < arr.notes.size(); ++i) {
        const synth::NoteEvent& n = arr.notes[i];
        const Expect& e = expected[i];
        EXPECT_EQ(n.instrument, e.instrument) << i;
        EXPECT_EQ(n.start, std::llround(e.startStep * step)) << i;
        EXPECT_EQ(n.gate, std::llround((e.startStep + e.gateSteps) * step) - std::llround(e.startStep * step)) << i;
        if (e.hz == 0) {
            EXPECT_TRUE(n.hz.empty()) << i;
        } else {
            ASSERT_EQ(n.hz.size(), 1u) << i;
            EXPECT_NEAR(n.hz[0], e.hz, 0.01) << i;
        }
    }
    EXPECT_EQ(arr.lastBeatEnd, 16 * 22050);
}

// Reference levels: a 1 kHz tone at -23 dBFS in both channels reads
// -23 LUFS; in one channel 3 dB less; silence and quiet passages below the
// gates do not pull the reading down.
TEST(SynthLoudness, KnownLevels)
{
    struct Case {
        const char* what;
        double toneDb;
        bool bothChannels;
        double quietDb;   // level of a second half, or below -200 for silence
        double expected;  // LUFS
    };
    const Case cases[] = {
        {"stereo tone", -23.0, true, -300.0, -23.0},
        {"tone in one channel", -23.0, false, -300.0, -26.01},
        {"loud tone", -6.0, true, -300.0, -6.0},
        {"tone then quiet tone under the relative gate", -23.0, true, -40.0, -23.0},
    };
    const double rate = 44100.0;
    for (const Case& c : cases) {
        const size_t n = static_cast<size_t>(20 * rate);
        std::vector<float> l(n), r(n);
        for (size_t i = 0; i < n; ++i) {
            double db = i < n / 2 ? c.toneDb : c.quietDb;
            float v = static_cast<float>(std::pow(10.0, db / 20.0) * std::sin(2.0 * 3.14159265358979 * 1000.0 * i / rate));
            l[i] = v;
            r[i] = c.bothChannels ? v : 0.0f;
        }
        EXPECT_NEAR(synth::integratedLoudness(l.data(), r.data(), n, rate), c.expected, 0.1) << c.what;
    }
}

// The same score gives the same bytes, and the MP3 decodes gaplessly to
// exactly the mixed length.
TEST(SynthOutput, RepeatableAndGapless)
{
    const std::string text = std::string(kHeader) +
        "instrument p pad\n"
        "pattern hold\n    C --- ---- ---- ----\n"
        "pattern roll\n    . r, r, r,\n"
        "section s 2\n    chords Am\n    k p\n    b roll\n    p hold\n";
    std::vector<uint8_t> first;
    for (int run = 0; run < 2; ++run) {
        synth::Score score;
        synth::Arrangement arr;
        synth::StereoBuffer mix;
        std::string error;
        ASSERT_TRUE(synth::parseScore(text, score, error)) << error;
        ASSERT_TRUE(synth::arrange(score, arr, error)) << error;
        ASSERT_TRUE(synth::mixArrangement(score, arr, mix, error)) << error;
        synth::master(mix, -14.0f, -1.5f);
        std::vector<uint8_t> mp3;
        ASSERT_TRUE(synth::encodeMp3(mix, 256, mp3, error)) << error;
        if (run == 0) {
            first = mp3;
            synth::StereoBuffer back;
            ASSERT_TRUE(synth::decodeMp3(mp3.data(), mp3.size(), back, error)) << error;
            EXPECT_EQ(back.frames(), mix.frames());
        } else {
            EXPECT_TRUE(mp3 == first) << "second render differs";
        }
    }
}

} // namespace
