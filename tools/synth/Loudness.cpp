// Loudness.cpp -- K-weighted gated loudness. The two K-weighting stages (a
// high shelf of about +4 dB above 1.5 kHz and a high-pass near 38 Hz) are
// designed for the given rate from their analogue prototypes, so the meter
// is not tied to 48 kHz coefficient tables.
#include "Loudness.h"

#include <cmath>
#include <limits>
#include <vector>

namespace synth {

namespace {

// Measures how loud a stereo signal is, and its peak and offset. Each channel runs through two
// second-order filters in series, whose squared output is collected in 100 ms pieces. Overlapping
// blocks are built from these pieces, so the signal is filtered only once, and two gating passes
// over the blocks choose which ones count. Filter state lives in the Biquad and must run unbroken
// through a channel.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double z1 = 0.0, z2 = 0.0;
    double run(double x)
    {
        double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

void kWeighting(double rate, Biquad& shelf, Biquad& highPass)
{
    const double pi = 3.14159265358979323846;
    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        double k = std::tan(pi * f0 / rate);
        double vh = std::pow(10.0, gainDb / 20.0);
        double vb = std::pow(vh, 0.4996667741545416);
        double a0 = 1.0 + k / q + k * k;
        // All terms are divided by a0, so run needs no division. The gain is 1 at DC and vh, about
        // 1.585, at half the sample rate. Assigning five values also resets z1 and z2 to zero.
        shelf = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        double k = std::tan(pi * f0 / rate);
        double a0 = 1.0 + k / q + k * k;
        highPass = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
}

} // namespace

double integratedLoudness(const float* left, const float* right, size_t frames, double rate)
{
    const size_t hop = static_cast<size_t>(rate * 0.1 + 0.5); // 100 ms
    if (hop == 0 || frames < 4 * hop) return -std::numeric_limits<double>::infinity();

    // Mean square of the weighted signal per 100 ms piece, summed over channels.
    std::vector<double> piece(frames / hop, 0.0);
    const float* ch[2] = {left, right};
    for (int c = 0; c < 2; ++c) {
        Biquad shelf{}, hp{};
        kWeighting(rate, shelf, hp);
        for (size_t p = 0; p < piece.size(); ++p) {
            double sum = 0.0;
            for (size_t i = p * hop; i < (p + 1) * hop; ++i) {
                double y = hp.run(shelf.run(ch[c][i]));
                sum += y * y;
            }
            piece[p] += sum / hop;
        }
    }
    // 400 ms blocks = four consecutive pieces.
    std::vector<double> block;
    // Blocks start one piece apart: ten pieces give seven blocks.
    for (size_t p = 0; p + 4 <= piece.size(); ++p)
        block.push_back((piece[p] + piece[p + 1] + piece[p + 2] + piece[p + 3]) / 4.0);

    auto lufs = [](double meanSquare) { return -0.691 + 10.0 * std::log10(meanSquare); };
    double sum = 0.0;
    size_t count = 0;
    for (double z : block)
        if (z > 0.0 && lufs(z) > -70.0) {
            sum += z;
            ++count;
        }
    if (count == 0) return -std::numeric_limits<double>::infinity();
    // Energies are averaged, not decibels. Equal numbers of blocks at -20 and -50 average about
    // -23, so the gate is at -33 and only the -20 blocks remain.
    const double relativeGate = lufs(sum / count) - 10.0;
    sum = 0.0;
    count = 0;
    for (double z : block)
        if (z > 0.0 && lufs(z) > -70.0 && lufs(z) > relativeGate) {
            sum += z;
            ++count;
        }
    // The count cannot be zero: the loudest block is at least the mean and so lies above the gate.
    return lufs(sum / count);
}

Levels measureLevels(const float* left, const float* right, size_t frames)
{
    Levels lv;
    double peak = 0.0, sl = 0.0, sr = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        // fmax passes over a NaN sample, so it does not replace the peak found so far.
        peak = std::fmax(peak, std::fabs(left[i]));
        peak = std::fmax(peak, std::fabs(right[i]));
        sl += left[i];
        sr += right[i];
    }
    lv.peakDb = peak > 0.0 ? 20.0 * std::log10(peak) : -1e9;
    if (frames) {
        lv.dcLeft = sl / frames;
        lv.dcRight = sr / frames;
    }
    return lv;
}

} // namespace synth
