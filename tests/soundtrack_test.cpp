// soundtrack_test.cpp -- the generated "quorvex.mp3" meets what the show
// needs: 452 beats at 130 BPM from sample 0 plus a short tail, a downbeat on
// every bar exactly on the grid, clean levels and the loudness target.
// Relies on the build having produced the file in the build folder and on
// the synthesizer library's decoder and loudness meter.
#include "Loudness.h"
#include "Mp3File.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr double kRate = 44100.0;
constexpr double kSamplesPerBeat = kRate * 60.0 / 130.0;
constexpr int kBeats = 452;

class Soundtrack : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::ifstream in(QX_BUILD_DIR "/quorvex.mp3", std::ios::binary);
        bytes = new std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
        pcm = new synth::StereoBuffer;
        std::string error;
        decoded = synth::decodeMp3(bytes->data(), bytes->size(), *pcm, error);
        if (!decoded) ADD_FAILURE() << error;
    }
    static void TearDownTestSuite()
    {
        delete bytes;
        delete pcm;
    }
    void SetUp() override { ASSERT_TRUE(decoded) << "quorvex.mp3 is missing or does not decode"; }

    static std::vector<uint8_t>* bytes;
    static synth::StereoBuffer* pcm;
    static bool decoded;
};

std::vector<uint8_t>* Soundtrack::bytes = nullptr;
synth::StereoBuffer* Soundtrack::pcm = nullptr;
bool Soundtrack::decoded = false;

TEST_F(Soundtrack, LastsTheShowPlusAShortTailAtFullQuality)
{
    const double showEnd = kBeats * kSamplesPerBeat;
    const double frames = static_cast<double>(pcm->frames());
    EXPECT_GE(frames, showEnd + 0.5 * kRate);
    EXPECT_LE(frames, showEnd + 5.0 * kRate);
    const double kbps = bytes->size() * 8.0 / (frames / kRate) / 1000.0;
    EXPECT_GE(kbps, 190.0);
}

// A decoder that ignored the encoder delay would hand out some 25 ms of
// silence first; the opening kick must start at once.
TEST_F(Soundtrack, SoundStartsAtSampleZero)
{
    float peak = 0.0f;
    for (size_t i = 0; i < 88; ++i) peak = std::fmax(peak, std::fabs(pcm->left[i]));
    EXPECT_GT(peak, 0.05f) << "the first 2 ms are silent: decoded start is not sample 0";
}

// Every bar has a clear onset in the low band exactly at its downbeat
// sample: the low-band energy jumps far above its level just before the
// downbeat, and it first does so within a few milliseconds of the grid. A
// tempo even slightly off 130 BPM drifts out of that window within a few bars.
TEST_F(Soundtrack, EveryBarHasItsDownbeatOnTheGrid)
{
    const size_t hop = 128; // 2.9 ms
    std::vector<double> energy;
    double lp1 = 0.0, lp2 = 0.0;
    const double a = 1.0 - std::exp(-2.0 * 3.14159265358979 * 200.0 / kRate);
    double acc = 0.0;
    for (size_t i = 0; i < pcm->frames(); ++i) {
        double x = 0.5 * (pcm->left[i] + pcm->right[i]);
        lp1 += a * (x - lp1);
        lp2 += a * (lp1 - lp2);
        acc += lp2 * lp2;
        if ((i + 1) % hop == 0) {
            energy.push_back(acc / hop);
            acc = 0.0;
        }
    }
    // Smooth over three hops so that single low-frequency cycles do not count.
    std::vector<double> raw = energy;
    for (size_t k = 1; k + 1 < raw.size(); ++k) energy[k] = (raw[k - 1] + raw[k] + raw[k + 1]) / 3.0;
    auto hopAt = [&](double sample) { return std::lround(sample / hop); };
    auto meanEnergy = [&](double fromSample, double toSample) {
        double s = 0.0;
        long n = 0;
        for (long k = hopAt(fromSample); k < hopAt(toSample); ++k, ++n)
            if (k >= 0 && k < static_cast<long>(energy.size())) s += energy[k];
        return n ? s / n : 0.0;
    };
    for (int bar = 0; bar < kBeats / 4; ++bar) {
        const double t = bar * 4 * kSamplesPerBeat;
        const double before = std::max(meanEnergy(t - 0.06 * kRate, t - 0.01 * kRate), 1e-9);
        const double after = meanEnergy(t, t + 0.05 * kRate);
        EXPECT_GT(after, 4.0 * before) << "bar " << bar << " has no clear downbeat";
        // The onset: where the energy first doubles the loudest moment of
        // the 40 ms before the downbeat.
        double loudestBefore = 1e-9;
        for (long k = std::max(0L, hopAt(t - 0.04 * kRate)); k < hopAt(t - 0.005 * kRate); ++k)
            loudestBefore = std::max(loudestBefore, energy[k]);
        long onset = std::max(0L, hopAt(t - 0.005 * kRate));
        while (onset < hopAt(t + 0.05 * kRate) && energy[onset] < 2.0 * loudestBefore) ++onset;
        const double onsetMs = (onset * double(hop) - t) / kRate * 1000.0;
        EXPECT_GE(onsetMs, -6.0) << "bar " << bar;
        EXPECT_LE(onsetMs, 8.0) << "bar " << bar;
    }
}

TEST_F(Soundtrack, LevelsAreCleanAndLoudnessOnTarget)
{
    const synth::Levels lv = synth::measureLevels(pcm->left.data(), pcm->right.data(), pcm->frames());
    EXPECT_LT(lv.peakDb, -0.5);
    EXPECT_LT(std::fabs(lv.dcLeft), 1e-3);
    EXPECT_LT(std::fabs(lv.dcRight), 1e-3);
    const double lufs = synth::integratedLoudness(pcm->left.data(), pcm->right.data(), pcm->frames(), kRate);
    EXPECT_NEAR(lufs, -14.0, 1.0);
}

} // namespace
