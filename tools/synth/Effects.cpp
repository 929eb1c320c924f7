// Effects.cpp -- delay, reverb, limiter and sidechain curve.
#include "Effects.h"
#include "Dsp.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace synth {

// Turns sends and mixes into echoes, reverberation and gain curves, one sample at a time. The
// delay and the reverb carry ring buffers and one-pole filter states from call to call, so
// consecutive pieces of a signal must reach them in time order. The limiter and the duck curve
// keep nothing between calls and see the whole signal at once. Limiting takes four passes: gain
// needed, look-ahead minimum, release, and averaging.
PingPongDelay::PingPongDelay(double delaySeconds, float fb, double dampingHz) : feedback(fb)
{
    size_t len = static_cast<size_t>(std::llround(delaySeconds * kSampleRate));
    // Each line holds at least one sample, so a delay that rounds to zero still gives process a
    // valid slot.
    bufL.assign(std::max<size_t>(1, len), 0.0f);
    bufR.assign(std::max<size_t>(1, len), 0.0f);
    dampA = static_cast<float>(1.0 - std::exp(-2.0 * kPi * dampingHz / kSampleRate));
    hpA = static_cast<float>(1.0 - std::exp(-2.0 * kPi * 180.0 / kSampleRate));
}

void PingPongDelay::process(float* left, float* right, int n)
{
    for (int i = 0; i < n; ++i) {
        // Mono input into the left line; the lines feed each other, so the
        // echoes alternate between the sides.
        float in = 0.5f * (left[i] + right[i]);
        hpl += hpA * (in - hpl);
        in -= hpl;
        // Both outputs are read before the slot is overwritten, because it holds the oldest
        // sample. With feedback 0.5 and the filters left aside, an impulse of 1 leaves on the left
        // after one delay, on the right after two at 0.5, and on the left after three at 0.25.
        float outL = bufL[pos], outR = bufR[pos];
        zl += dampA * (outL - zl);
        zr += dampA * (outR - zr);
        bufL[pos] = in + zr * feedback;
        bufR[pos] = zl * feedback;
        if (++pos == bufL.size()) pos = 0;
        left[i] = outL;
        right[i] = outR;
    }
}

Reverb::Reverb(float size, float damping)
{
    static const int combLen[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const int passLen[4] = {556, 441, 341, 225};
    const int spread = 23; // right channel lengths, for width
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < 8; ++k) combs[c][k].buf.assign(combLen[k] + c * spread, 0.0f);
        for (int k = 0; k < 4; ++k) passes[c][k].buf.assign(passLen[k] + c * spread, 0.0f);
    }
    // The loop gain runs from 0.7 to 0.98 and stays below 1, so the combs decay; size 0.5 gives
    // 0.84.
    feedback = 0.7f + 0.28f * std::clamp(size, 0.0f, 1.0f);
    damp = 0.4f * std::clamp(damping, 0.0f, 1.0f);
    hpA = static_cast<float>(1.0 - std::exp(-2.0 * kPi * 220.0 / kSampleRate));
}

void Reverb::processChannel(int c, const float* left, const float* right, float* out, size_t n)
{
    float& hp = hpState[c];
    for (size_t i = 0; i < n; ++i) {
        float in = 0.5f * (left[i] + right[i]);
        hp += hpA * (in - hp); // keep the low end out of the tail
        in = (in - hp) * 0.03f;
        float acc = 0.0f;
        for (Comb& cb : combs[c]) {
            float y = cb.buf[cb.pos];
            // The low-pass sits inside the loop, so highs fade faster with every round.
            cb.store = y * (1.0f - damp) + cb.store * damp;
            cb.buf[cb.pos] = in + cb.store * feedback;
            if (++cb.pos == cb.buf.size()) cb.pos = 0;
            acc += y;
        }
        for (AllPass& ap : passes[c]) {
            float b = ap.buf[ap.pos];
            ap.buf[ap.pos] = acc + b * 0.5f;
            acc = b - acc;
            if (++ap.pos == ap.buf.size()) ap.pos = 0;
        }
        out[i] = acc;
    }
}

void limit(std::vector<float>& left, std::vector<float>& right, float ceiling, double releaseSeconds)
{
    const size_t n = left.size();
    const size_t look = static_cast<size_t>(0.002 * kSampleRate);
    std::vector<float> need(n);
    for (size_t i = 0; i < n; ++i) {
        float p = std::max(std::fabs(left[i]), std::fabs(right[i]));
        need[i] = p > ceiling ? ceiling / p : 1.0f;
    }
    // Smallest gain needed over the next 'look' samples (monotone deque).
    std::vector<float> held(n);
    std::deque<size_t> window;
    size_t next = 0;
    for (size_t i = 0; i < n; ++i) {
        // Needs rise strictly from front to back, so the front is the minimum. The back is next -
        // 1, never before i, so the deque cannot run empty here.
        while (next < n && next <= i + look) {
            while (!window.empty() && need[window.back()] >= need[next]) window.pop_back();
            window.push_back(next++);
        }
        while (window.front() < i) window.pop_front();
        held[i] = need[window.front()];
    }
    // Release: recover towards 1 exponentially, never above what is needed.
    const float rel = static_cast<float>(1.0 - std::exp(-1.0 / (releaseSeconds * kSampleRate)));
    float g = 1.0f;
    for (size_t i = 0; i < n; ++i) {
        // A drop is taken at once; only the rise is slowed.
        g = std::min(held[i], g + (1.0f - g) * rel);
        held[i] = g;
    }
    // Attack: average over the look-ahead window. Every value averaged for
    // sample i already saw the peak at i, so the average is small enough.
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        sum += held[i];
        // With look = 3 and a lone peak needing 0.5 at sample 10, held is 0.5 from sample 7, and
        // the averages there run 0.875, 0.75, 0.625, 0.5: the gain arrives with the peak.
        if (i > look) sum -= held[i - look - 1];
        size_t count = std::min(i + 1, look + 1);
        float gain = static_cast<float>(sum / count);
        gain = std::min(gain, need[i]); // guards against rounding in the running sum
        left[i] *= gain;
        right[i] *= gain;
    }
}

std::vector<float> duckCurve(const std::vector<int64_t>& kickStarts, int64_t totalSamples, double releaseSeconds)
{
    std::vector<float> depth(static_cast<size_t>(totalSamples), 0.0f);
    const int64_t attack = static_cast<int64_t>(0.004 * kSampleRate);
    const int64_t hold = static_cast<int64_t>(0.02 * kSampleRate);
    // The decay is cut after about six release times, when roughly 0.25 % is left.
    const int64_t length = static_cast<int64_t>((0.03 + 6.0 * releaseSeconds) * kSampleRate);
    for (int64_t s : kickStarts) {
        for (int64_t k = 0; k < length && s + k < totalSamples; ++k) {
            float d;
            if (k < attack) d = float(k) / attack;
            else if (k < attack + hold) d = 1.0f;
            else d = static_cast<float>(std::exp(-double(k - attack - hold) / (releaseSeconds * kSampleRate)));
            float& v = depth[static_cast<size_t>(s + k)];
            // The maximum keeps overlapping kicks within 0..1 and makes their order irrelevant.
            v = std::max(v, d);
        }
    }
    return depth;
}

} // namespace synth
