// synth_main.cpp -- the soundtrack generator: score text in, MP3 out.
//   synth SCORE OUTPUT.mp3
// Renders the score, masters it to the score's loudness and peak ceiling,
// encodes it, then decodes the result again and checks it: same length,
// sample 0 aligned with the mix, peak below -0.5 dBFS. Prints a short report
// (levels per section, timings); exits 1 with a message on any fault.
#include "Arrangement.h"
#include "Loudness.h"
#include "Mixer.h"
#include "Mp3File.h"
#include "Score.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

using namespace synth;

namespace {

double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Signal-to-difference ratio in dB of 'decoded' against 'mix' shifted by lag.
double matchDb(const StereoBuffer& mix, const StereoBuffer& decoded, size_t from, size_t count, long lag)
{
    double sig = 0.0, diff = 0.0;
    for (size_t i = from; i < from + count; ++i) {
        long j = static_cast<long>(i) + lag;
        if (j < 0 || static_cast<size_t>(j) >= decoded.frames()) continue;
        double dl = decoded.left[j] - mix.left[i], dr = decoded.right[j] - mix.right[i];
        sig += double(mix.left[i]) * mix.left[i] + double(mix.right[i]) * mix.right[i];
        diff += dl * dl + dr * dr;
    }
    return 10.0 * std::log10((sig + 1e-20) / (diff + 1e-20));
}

int fail(const std::string& msg)
{
    std::fprintf(stderr, "synth: %s\n", msg.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: synth SCORE OUTPUT.mp3\n");
        return 2;
    }
    const auto t0 = std::chrono::steady_clock::now();
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return fail(std::string("cannot open score ") + argv[1]);
    std::stringstream text;
    text << in.rdbuf();

    Score score;
    Arrangement arr;
    std::string error;
    if (!parseScore(text.str(), score, error)) return fail(std::string(argv[1]) + ": " + error);
    if (!arrange(score, arr, error)) return fail(std::string(argv[1]) + ": " + error);

    StereoBuffer raw;
    if (!mixArrangement(score, arr, raw, error)) return fail(error);
    const double tMix = secondsSince(t0);

    float ceiling = score.ceiling;
    StereoBuffer mix, decoded;
    std::vector<uint8_t> mp3;
    MasterReport rep;
    Levels decodedLevels;
    double tEncode = 0.0;
    // Encoding can push peaks up a little; lower the ceiling if it did.
    for (int attempt = 0;; ++attempt) {
        mix = raw;
        rep = master(mix, score.loudness, ceiling);
        auto te = std::chrono::steady_clock::now();
        if (!encodeMp3(mix, score.bitrate, mp3, error)) return fail(error);
        tEncode = secondsSince(te);
        if (!decodeMp3(mp3.data(), mp3.size(), decoded, error)) return fail("checking the MP3: " + error);
        decodedLevels = measureLevels(decoded.left.data(), decoded.right.data(), decoded.frames());
        if (decodedLevels.peakDb < -0.5) break;
        if (attempt == 3) return fail("cannot bring the decoded peak below -0.5 dBFS");
        ceiling -= static_cast<float>(decodedLevels.peakDb + 0.5 + 0.1);
    }

    if (decoded.frames() != mix.frames())
        return fail("decoded length " + std::to_string(decoded.frames()) + " differs from the mix length "
                    + std::to_string(mix.frames()) + " (no gapless info?)");
    // Alignment: over the first bars of the second section the decoded
    // signal must match the mix best without any shift.
    const size_t from = static_cast<size_t>(arr.beatToSample(arr.sections.size() > 1 ? arr.sections[1].firstBeat : 0));
    const size_t count = std::min<size_t>(5 * 44100, mix.frames() - from);
    double best = -1e9;
    long bestLag = 0;
    for (long lag = -3; lag <= 3; ++lag) {
        double m = matchDb(mix, decoded, from, count, lag);
        if (m > best) {
            best = m;
            bestLag = lag;
        }
    }
    if (bestLag != 0 || best < 15.0)
        return fail("decoded MP3 is not aligned with the mix (best shift " + std::to_string(bestLag) + ", "
                    + std::to_string(best) + " dB)");

    std::ofstream outFile(argv[2], std::ios::binary | std::ios::trunc);
    outFile.write(reinterpret_cast<const char*>(mp3.data()), static_cast<std::streamsize>(mp3.size()));
    if (!outFile.good()) return fail(std::string("cannot write ") + argv[2]);
    outFile.close();

    const double loud = integratedLoudness(decoded.left.data(), decoded.right.data(), decoded.frames(), 44100.0);
    std::printf("synth: %s: %zu samples (%.3f s, %d beats at %.1f BPM + %.2f s tail), %zu notes, %zu bytes\n",
                argv[2], mix.frames(), mix.frames() / 44100.0, score.totalBeats(), score.tempo, score.tailSeconds,
                arr.notes.size(), mp3.size());
    std::printf("synth: gain %+.2f dB, ceiling %.2f dBFS; decoded: %.2f LUFS, peak %.2f dBFS, DC %.1e/%.1e, "
                "alignment %.1f dB at shift 0\n",
                rep.gainDb, ceiling, loud, decodedLevels.peakDb, decodedLevels.dcLeft, decodedLevels.dcRight, best);
    for (const SectionSpan& s : arr.sections) {
        size_t a = static_cast<size_t>(arr.beatToSample(s.firstBeat));
        size_t b = static_cast<size_t>(arr.beatToSample(s.firstBeat + s.beats));
        double l = integratedLoudness(&decoded.left[a], &decoded.right[a], b - a, 44100.0);
        Levels lv = measureLevels(&decoded.left[a], &decoded.right[a], b - a);
        std::printf("synth:   %-10s beats %3d-%3d  %6.1f LUFS  peak %6.2f dBFS\n", s.name.c_str(), s.firstBeat,
                    s.firstBeat + s.beats - 1, l, lv.peakDb);
    }
    std::printf("synth: mix %.2f s, encode %.2f s, total %.2f s\n", tMix, tEncode, secondsSince(t0));
    return 0;
}
